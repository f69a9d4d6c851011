#include "main/cut_text_tips.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QStyle>
#include <QToolTip>

void SetWholeTextTip(QWidget& control, const QString& shown, const QString& whole) {
    control.setToolTip(shown == whole ? QString() : whole);
}

namespace {

// Shows `text` for the pointer's place when it is cut; else no tip at all.
bool ShowTip(QHelpEvent* help, QWidget* over, const QString& text, bool cut, const QRect& place) {
    if (cut) {
        QToolTip::showText(help->globalPos(), text, over, place);
    } else {
        QToolTip::hideText();
        help->ignore();
    }
    return true;
}

class LineTips final : public QObject {
  public:
    explicit LineTips(QLabel& label) : QObject(&label), m_label(label) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
        auto* help = static_cast<QHelpEvent*>(event);
        const QRect contents = m_label.contentsRect();
        const QFontMetrics metrics(m_label.font());
        const int spacing = metrics.lineSpacing();
        const QStringList lines = m_label.text().split(QLatin1Char('\n'));
        const int row = (help->pos().y() - contents.top()) / spacing;
        if (help->pos().y() < contents.top() || row >= lines.size())
            return ShowTip(help, &m_label, {}, false, {});
        QString line = lines[row];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QRect place(contents.left(), contents.top() + row * spacing, contents.width(),
                          spacing);
        return ShowTip(help, &m_label, line, metrics.horizontalAdvance(line) > contents.width(),
                       place);
    }

  private:
    QLabel& m_label;
};

class ItemTips final : public QObject {
  public:
    ItemTips(QAbstractItemView& view, int leftMargin, int rightMargin)
        : QObject(&view), m_view(view), m_margins(leftMargin + rightMargin) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
        auto* help = static_cast<QHelpEvent*>(event);
        QWidget* viewport = m_view.viewport();
        const QModelIndex index = m_view.indexAt(help->pos());
        if (!index.isValid()) return ShowTip(help, viewport, {}, false, {});
        const QString text = index.data(Qt::DisplayRole).toString();
        const QVariant itemFont = index.data(Qt::FontRole);
        const QFontMetrics metrics(itemFont.isValid() ? itemFont.value<QFont>() : m_view.font());
        // The part of the item the viewport shows: a long item runs past its right edge.
        const QRect shown = m_view.visualRect(index) & viewport->rect();
        const int room = shown.width() - m_margins;
        return ShowTip(help, viewport, text, metrics.horizontalAdvance(text) > room, shown);
    }

  private:
    QAbstractItemView& m_view;
    int m_margins;
};

}  // namespace

void TipCutLines(QLabel& label) {
    label.installEventFilter(new LineTips(label));
}

void TipCutItems(QAbstractItemView& view, int leftMargin, int rightMargin) {
    view.viewport()->installEventFilter(new ItemTips(view, leftMargin, rightMargin));
}

int StyledItemTextMargin(const QAbstractItemView& view) {
    return view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
}
