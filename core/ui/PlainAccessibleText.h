#pragma once

#include <QAccessibleTextInterface>
#include <QString>

#include <algorithm>
#include <utility>

// A plain, read-only string behind Qt's accessible text interface: Qt's own character, word,
// sentence and line rules run on it, without a widget.
class PlainAccessibleText : public QAccessibleTextInterface
{
public:
    explicit PlainAccessibleText(QString text) : m_text(std::move(text)) {}
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return m_text.mid(start, std::max(0, end - start)); }
    int characterCount() const override { return int(m_text.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    QString m_text;
};
