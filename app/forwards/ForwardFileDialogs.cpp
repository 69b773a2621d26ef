/*
 * Builds the ForwardFileDialogs the app runs with: each chooser opens a modal Qt file dialog over
 * the given parent, filtered by the forwards file filter text, and returns the chosen path, or an
 * empty string when the user cancels. The export dialog proposes kExportFileName inside the home
 * folder.
 */
#include "app/forwards/ForwardFileDialogs.h"

#include "app/shell/Texts.h"

#include <QDir>
#include <QFileDialog>

namespace vantrel::app {
namespace {

QString jsonFilter()
{
    return text("crv_forwards_file_filter");
}

} // namespace

ForwardFileDialogs ForwardFileDialogs::qtDialogs()
{
    return ForwardFileDialogs{
        .chooseExportFile =
            [](QWidget& parent) {
                return QFileDialog::getSaveFileName(&parent, text("crv_forwards_export_title"),
                                                    QDir::home().filePath(QString::fromLatin1(kExportFileName)),
                                                    jsonFilter());
            },
        .chooseImportFile =
            [](QWidget& parent) {
                return QFileDialog::getOpenFileName(&parent, text("crv_forwards_import_title"), QDir::homePath(),
                                                    jsonFilter());
            },
    };
}

} // namespace vantrel::app
