#pragma once

#include <QWidget>
#include <functional>

class QToolButton;

// An up-down of two arrow buttons, not bound to an edit, whose changes of position are
// requests that a hook may refuse. Setting the position from the program to a different value
// is such a request too.
class ArrowUpDown final : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 32767;

    explicit ArrowUpDown(QWidget* parent = nullptr);
    ArrowUpDown(const ArrowUpDown&) = delete;
    ArrowUpDown& operator=(const ArrowUpDown&) = delete;

    // Decides whether the position may become newPosition; the position changes only after it
    // returned true. Without a hook every request is granted. The hook may throw: the position
    // then stays and the error goes on to whoever asked for the change.
    void SetChangeRequest(std::function<bool(int newPosition)> hook);

    int position() const { return m_position; }
    // Asks for the position, kept inside the range; the same position asks for nothing.
    void SetPosition(int newPosition);
    // Takes the position without asking, for a value that the hook must not see.
    void ForcePosition(int newPosition);
    // One step up (+1) or down (-1), as an arrow does; nothing at the end of the range.
    void StepBy(int step);

    QToolButton* upArrow() const { return m_up; }
    QToolButton* downArrow() const { return m_down; }

  signals:
    // A click on an arrow asks for StepBy(step). The owner applies it, inside its error guard,
    // since the change request may throw and no error may pass through Qt's event handling.
    void stepClicked(int step);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Request(int newPosition);
    void LayOutArrows();

    QToolButton* m_up;
    QToolButton* m_down;
    int m_position = kMinimum;
    std::function<bool(int)> m_changeRequest;
};
