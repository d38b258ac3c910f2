/*
 * Routes each of the four questions through ask(). While VellRuntime reports testing, or when the
 * matching function in the global panels is empty, ask() answers none at once and shows no dialog.
 * Otherwise it calls the function with the arguments unchanged. nameFilters builds one dialog
 * filter per type, in the list's order, so a duplicate type gives a duplicate filter and an empty
 * list gives none.
 */
#include "Store/FilePanels.h"

#include "Base/VellRuntime.h"

namespace FilePanels {

Panels panels;

namespace {

// No panel may block an unattended run.
template <class Panel, class... Args>
std::optional<QString> ask(const Panel& panel, const Args&... args)
{
    if (VellRuntime::isTesting() || !panel)
        return std::nullopt;
    return panel(args...);
}

} // namespace

QStringList nameFilters(const QList<FileType>& types)
{
    QStringList filters;
    for (const FileType type : types) {
        switch (type) {
        case FileType::csv: filters.append(QStringLiteral("CSV (*.csv)")); break;
        case FileType::plainText: filters.append(QStringLiteral("Text (*.txt)")); break;
        // Built from the shared constants, so this filter follows any change to the rules
        // extension or the rules type name.
        case FileType::rules: filters.append(rulesTypeName + QStringLiteral(" (*") + rulesExtension + u')'); break;
        case FileType::json: filters.append(QStringLiteral("JSON (*.json)")); break;
        }
    }
    return filters;
}

std::optional<QString> save(const QString& name, const QList<FileType>& types)
{
    return ask(panels.save, name, types);
}
std::optional<QString> folder(const QString& message)
{
    return ask(panels.folder, message);
}
std::optional<QString> open(const QList<FileType>& types, const QString& message)
{
    return ask(panels.open, types, message);
}
std::optional<QString> chooseApp()
{
    return ask(panels.chooseApp);
}

} // namespace FilePanels
