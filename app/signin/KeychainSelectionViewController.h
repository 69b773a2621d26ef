#pragma once

#include "app/UI/Views/ModalAnimatedView.h"
#include "app/shell/AbstractViewController.h"

#include "platform/Keychain.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <vector>

namespace vantrel::app {

/**
 * The dialog in which the user picks one of the saved sign-ins: one button per account, 40 points apart, in a
 * scrolling list. Choosing one reports it through onClose and leaves the dismissal to the caller's change of
 * screen; leaving the dialog (its back button, a click beside it, Escape) reports no choice and dismisses it.
 */
class KeychainSelectionViewController : public AbstractViewController, public ModalAnimatedViewDelegate {
    Q_OBJECT

public:
    using OnOpen = std::function<void()>;
    using OnClose = std::function<void(const std::optional<platform::KeychainPasswordItem>& item)>;

    static constexpr int kRowHeight = 40;

    explicit KeychainSelectionViewController(QWidget* parent = nullptr);

    /** The accounts to offer, in order; set before the dialog shows. */
    void setUsers(std::vector<platform::KeychainPasswordItem> users);
    void setOnOpen(OnOpen onOpen) { m_onOpen = std::move(onOpen); }
    void setOnClose(OnClose onClose) { m_onClose = std::move(onClose); }

    void didSelectUser(QPushButton& button);
    void onBackClick() { close(); }
    /** Reports the choice made so far (none when there is none) and dismisses the dialog. */
    void close();

    void onClickInside() override {}
    void onClickOutside() override { close(); }

    const std::vector<platform::KeychainPasswordItem>& users() const { return m_users; }
    const std::optional<platform::KeychainPasswordItem>& selectedItem() const { return m_selectedItem; }

    ModalAnimatedView* const modalHolder;
    QWidget* const mainBox;
    QLabel* const titleView;
    QLabel* const descriptionView;
    QScrollArea* const scrollView;

protected:
    void showEvent(QShowEvent* event) override;

private:
    /** One button per account at its row, centred; the list is as high as its rows. */
    void layOutUserButtons();

    std::vector<platform::KeychainPasswordItem> m_users;
    std::optional<platform::KeychainPasswordItem> m_selectedItem;
    OnOpen m_onOpen;
    OnClose m_onClose;
};

} // namespace vantrel::app
