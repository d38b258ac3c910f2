/*
 * Provides Qt's save, folder, open and choose-app panels and a warning confirmation box, each
 * parented to the active window, and plugs them into the FilePanels::panels and AppModel::confirm
 * hooks. install() overwrites every hook; ensureInstalled() fills only the empty ones. Each panel
 * returns std::nullopt when the user cancels or no path comes back.
 */
#include "Screens/SystemDialogs.h"

#include "App/AppModel.h"
#include "Base/VellRuntime.h"
#include "Store/FilePanels.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

using FilePanels::FileType;

// Null when no window of the application is active; the dialog then opens without a parent.
QWidget* parentWindow()
{
    return QApplication::activeWindow();
}

// An empty path means no choice, as getOpenFileName returns when cancelled.
std::optional<QString> chosen(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> saveFile(const QString& name, const QList<FileType>& types)
{
    QFileDialog dialog(parentWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(FilePanels::nameFilters(types));
    // Pre-fills the suggested file name; the filters come from the given file types.
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return chosen(dialog.selectedFiles().constFirst());
}

std::optional<QString> chooseFolder(const QString& message)
{
    // Not the platform's own dialog: only Qt's takes a button title.
    QFileDialog dialog(parentWindow(), message);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Replaces the accept button's title, which only the non-native dialog honours.
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Export Here"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return chosen(dialog.selectedFiles().constFirst());
}

std::optional<QString> openFile(const QList<FileType>& types, const QString& message)
{
    return chosen(QFileDialog::getOpenFileName(parentWindow(), message, QString(),
                                               FilePanels::nameFilters(types).join(QStringLiteral(";;"))));
}

// The starting folder falls back from /Applications to /usr/bin, then to the home folder, taking
// the first that exists.
std::optional<QString> chooseApp()
{
    // Programs live in the system's program folder here; a Mac keeps its
    // apps in /Applications.
    QString start = QStringLiteral("/Applications");
    if (!QDir(start).exists())
        start = QDir(QStringLiteral("/usr/bin")).exists() ? QStringLiteral("/usr/bin") : QDir::homePath();
    QFileDialog dialog(parentWindow(), QStringLiteral("Choose an app"), start);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return chosen(dialog.selectedFiles().constFirst());
}

bool confirm(const AppModel::Confirmation& question)
{
    // While testing, the answer is no without any box showing.
    if (VellRuntime::isTesting())
        return false;
    QMessageBox box(parentWindow());
    box.setIcon(QMessageBox::Warning);
    // Plain text: a rule's summary can hold names from an imported file.
    box.setTextFormat(Qt::PlainText);
    box.setText(question.message);
    box.setInformativeText(question.informative);
    // The informative label is found by Qt's internal object name; if the name is not found, the
    // informative text keeps Qt's default text format.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton* act = box.addButton(question.confirmTitle, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(question.cancelTitle, QMessageBox::RejectRole);
    // Return triggers the acting button, and Escape maps to cancel.
    box.setDefaultButton(act);
    box.setEscapeButton(cancel);
    box.exec();
    // Only the acting button acts; closing the box any other way does not.
    return box.clickedButton() == act;
}

} // namespace

namespace SystemDialogs {

void install()
{
    // The order is save, folder, open, chooseApp, the same fields that ensureInstalled() fills one
    // by one.
    FilePanels::panels = {saveFile, chooseFolder, openFile, chooseApp};
    AppModel::confirm = confirm;
}

void ensureInstalled()
{
    FilePanels::Panels& panels = FilePanels::panels;
    if (!panels.save)
        panels.save = saveFile;
    if (!panels.folder)
        panels.folder = chooseFolder;
    if (!panels.open)
        panels.open = openFile;
    if (!panels.chooseApp)
        panels.chooseApp = chooseApp;
    if (!AppModel::confirm)
        AppModel::confirm = confirm;
}

} // namespace SystemDialogs
