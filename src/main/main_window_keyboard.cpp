// The keyboard: a shortcut for every tool-bar command, and Escape for the panel on top.

#include <QKeySequence>
#include <QShortcut>
#include <QToolButton>
#include <utility>

#include "main/main_window.h"
#include "ui_main_window.h"

void MainWindow::WireKeyboard() {
    // The keys a desktop user tries first: the caption's initial with Alt, Delete, F1, Ctrl+Q.
    // None of them is a key the file list or a text field uses itself (Enter, Backspace, the
    // arrows, typing), and a field that takes a key (Delete in a scale box) keeps it.
    const std::pair<QToolButton*, QKeySequence> shortcuts[] = {
        {ui->parentFolderButton, QKeySequence(Qt::ALT | Qt::Key_Up)},
        {ui->rootFolderButton, QKeySequence(Qt::Key_Backslash)},
        {ui->deleteButton, QKeySequence(Qt::Key_Delete)},
        {ui->checksumButton, QKeySequence(Qt::ALT | Qt::Key_C)},
        {ui->multiButton, QKeySequence(Qt::ALT | Qt::Key_M)},
        {ui->smdToBinButton, QKeySequence(Qt::ALT | Qt::Key_B)},
        {ui->gemsFixButton, QKeySequence(Qt::ALT | Qt::Key_G)},
        {ui->soundEngineButton, QKeySequence(Qt::ALT | Qt::Key_S)},
        {ui->aboutButton, QKeySequence(Qt::Key_F1)},
        {ui->minimizeButton, QKeySequence(Qt::CTRL | Qt::Key_M)},
        {ui->closeWindowButton, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& [button, keys] : shortcuts) {
        // A shortcut of our own rather than the button's: the button's animates a click that
        // lands a tenth of a second later, after keys typed meanwhile.
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
        button->setToolTip(QStringLiteral("%1 (%2)").arg(button->toolTip(),
                                                         keys.toString(QKeySequence::NativeText)));
    }

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        for (auto overlay = m_overlays.rbegin(); overlay != m_overlays.rend(); ++overlay)
            if (overlay->box->isVisible()) {
                overlay->closeButton->click();
                return;
            }
    });
}
