#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vantrel::app {

/**
 * Where the forwards are exported to and imported from, as the user chooses: Qt's file dialogs, which use the
 * desktop portal where one runs. An empty text when the user cancels. Tests put their own choices in.
 */
struct ForwardFileDialogs {
    std::function<QString(QWidget& parent)> chooseExportFile;
    std::function<QString(QWidget& parent)> chooseImportFile;

    /** The proposed name of an export. */
    static constexpr const char* kExportFileName = "CorvaneSettings.json";

    static ForwardFileDialogs qtDialogs();
};

} // namespace vantrel::app
