#include "Screens/ScreenViews.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

QWidget* ScreenViews::ruleEditor(const Rule&)
{
    auto* editor = new ScreenNotice(QObject::tr("The rule editor is not in this build yet."));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, editor);
    // Cancel closes the sheet, as the editor's own Cancel will.
    QObject::connect(buttons, &QDialogButtonBox::rejected, editor, [editor] {
        if (auto* sheet = qobject_cast<QDialog*>(editor->window()))
            sheet->reject();
    });
    static_cast<QVBoxLayout*>(editor->layout())->insertWidget(1, buttons);
    return editor;
}
