#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class CVSearchField;
class QScrollArea;
class QVBoxLayout;

// The content of the help window: a search panel with the matching pages on
// the left, the page shown on the right. It starts with an empty search and
// shows `initialTopic` (or the first page) until the user picks a row.
class CRVNHelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit CRVNHelpViewer(std::optional<QString> initialTopic = std::nullopt, QWidget* parent = nullptr);

    // A help body as views, one per shown line, in order: headings, bullets
    // and paragraphs as plain, selectable, wrapping text in the current theme.
    static QList<QWidget*> blocks(const QString& body);

    CVSearchField* searchField() const { return search_; }
    QString query() const;
    // The id of the page shown, empty when none is.
    QString shownID() const { return shownID_; }
    // The ids of the result rows, in order.
    QStringList resultIDs() const { return resultIDs_; }
    // What a click on a result row does.
    void select(const QString& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    std::optional<QString> initialTopic_;
    std::optional<QString> selected_;
    CVSearchField* search_;
    QScrollArea* resultScroll_;
    QVBoxLayout* results_;
    QVBoxLayout* page_;
    QString shownID_;
    QStringList resultIDs_;
    bool revealed_ = false;
};
