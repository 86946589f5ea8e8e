#pragma once

#include <QAbstractScrollArea>
#include <QStringList>

#include <compare>
#include <utility>

class QTextLayout;

// The program's journal on screen: read-only lines that wrap at the widget's width and can be
// scrolled, selected and copied like a read-only plain-text box. The lines are kept in a list
// and only those on screen are laid out, so a batch that writes thousands of lines pays little
// more than storing them (a text document builds a block for every line).
class ActivityLogView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ActivityLogView(QWidget *parent = nullptr);

    const QStringList &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    // Line breaks inside a text start new lines, as in a plain-text box.
    void setLines(const QStringList &lines);
    // Stays at the end when it was showing the end. As when each line is appended on its own,
    // empty lines into an empty box leave it empty.
    void appendLines(const QStringList &lines);
    void clear();

    bool hasSelection() const { return m_anchor != m_cursor; }
    QString selectedText() const;
    void selectAll();
    void copy() const;

    // The lines joined by line breaks, as a screen reader reads them: its length, a part of it
    // (offsets clamped to it), the line at an offset and where a line starts. Each costs what it
    // returns, however long the log.
    qsizetype textLength() const;
    QString text(qsizetype start, qsizetype end) const;
    qsizetype lineAt(qsizetype offset) const;
    qsizetype lineStart(qsizetype line) const;

    // The selection as offsets into that text.
    std::pair<qsizetype, qsizetype> selectionOffsets() const;
    void setSelectionOffsets(qsizetype anchor, qsizetype cursor);

    // Index of the line at the top of the view.
    qsizetype topLine() const;
    void scrollToEnd();
    bool showsEnd() const;

signals:
    // After every change of the lines, once per call.
    void linesChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Pos
    {
        qsizetype line = 0;
        qsizetype column = 0;
        auto operator<=>(const Pos &) const = default;
    };

    static void addSplit(QStringList &into, const QString &text);
    qreal layOut(QTextLayout &layout, qsizetype line) const;
    void updateScrollRange();
    Pos positionAt(QPointF point) const;
    void dragTo(QPointF point);
    void offerSelection() const;
    qsizetype offsetOf(const Pos &p) const;
    Pos positionOf(qsizetype offset) const;
    QString textBetween(Pos from, Pos to) const;
    void indexFrom(qsizetype line);

    QStringList m_lines;
    // Where each line starts in the joined text: offsets are found without walking the lines.
    QList<qsizetype> m_starts;
    Pos m_anchor;
    Pos m_cursor;
    bool m_dragging = false;
};
