#pragma once

// Ends the event loop once a window has painted for the first time, so that a whole process
// from its start to its first paint can be timed from outside (hyperfine).

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

namespace tarvelo::bench {

class QuitAfterFirstPaint final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_quitting) {
            m_quitting = true;
            // After this paint has run to its end.
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool m_quitting = false;
};

}  // namespace tarvelo::bench
