#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Asks the user for a file or a folder in four fixed shapes. The panels
// themselves belong to the user interface, which installs them at start-up;
// without them, and always while the system is testing, every question is
// answered with no choice at once and nothing is shown.
namespace FilePanels {

// What a panel lets the user pick.
enum class FileType { csv, plainText, rules, json };

// The rules file's extension and the name the panels show for its type.
inline const QString rulesExtension = QStringLiteral(".pmrules");
inline const QString rulesTypeName = QStringLiteral("CRVN Portmoor rules");
// One name filter per type, as file dialogs take them:
// "CRVN Portmoor rules (*.pmrules)", "CSV (*.csv)", ...
QStringList nameFilters(const QList<FileType>& types);

// The panels, each answering the chosen path or none when the user cancels.
struct Panels {
    // Save panel: proposed file name, allowed types; new folders allowed.
    std::function<std::optional<QString>(const QString& name, const QList<FileType>& types)> save;
    // Open panel for one folder, with "Export Here" as its button.
    std::function<std::optional<QString>(const QString& message)> folder;
    // Open panel for one file of the types.
    std::function<std::optional<QString>(const QList<FileType>& types, const QString& message)> open;
    // Open panel for an app or an executable, starting in the apps folder.
    std::function<std::optional<QString>()> chooseApp;
};

// Empty in the core; the user interface installs its panels here.
extern Panels panels;

std::optional<QString> save(const QString& name, const QList<FileType>& types);
std::optional<QString> folder(const QString& message);
std::optional<QString> open(const QList<FileType>& types, const QString& message);
std::optional<QString> chooseApp();

} // namespace FilePanels
