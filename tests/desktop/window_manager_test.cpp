// The window on a real X server with a real window manager (Xvfb and openbox, started here): what
// the offscreen platform cannot show, such as where the window manager puts the window and
// whether Qt knows it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "form_fixture.h"

extern char** environ;

// Positions read as positions in a failure.
void PrintTo(const QPoint& point, std::ostream* out) {
    *out << "(" << point.x() << ", " << point.y() << ")";
}

namespace tarvelo::test {
namespace {

// Starts a program with no output; descriptors that are not close-on-exec are inherited.
pid_t Spawn(const std::vector<std::string>& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> storage = command;
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Runs the event loop until `done` holds or `ms` have passed; true when it holds. A loaded
// machine may take long; the wait ends as soon as the condition holds.
bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    return QTest::qWaitFor(done, ms);
}

// An X server of its own with openbox managing it, for the life of the test program.
class DesktopSession final : public ::testing::Environment {
  public:
    void SetUp() override {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        m_server = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                          "1024x768x24", "-nolisten", "tcp", "-noreset"});
        ::close(pipeFds[1]);
        ASSERT_GT(m_server, 0) << "Xvfb is needed (scripts/install-deps.sh installs it)";
        std::string display;
        char c = 0;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') display += c;
        ::close(pipeFds[0]);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", (":" + display).c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        m_windowManager = Spawn({"openbox", "--sm-disable"});
        ASSERT_GT(m_windowManager, 0) << "openbox is needed (scripts/install-deps.sh installs it)";
        m_application = std::make_unique<QApplication>(m_argc, m_argv);
        QApplication::setApplicationName(QStringLiteral("tarvelo"));
        // openbox announces itself long before its start-up is over, and a window shown until
        // then is never framed: it is ready once its event loop answers a request.
        ASSERT_TRUE(WaitFor([] { return WindowManagerRuns(); }, 10000))
            << "openbox did not take over the screen";
        QWidget probe;
        ASSERT_TRUE(WaitFor([&probe] { return WindowManagerAnswers(probe.winId()); }))
            << "openbox does not answer";
    }

    void TearDown() override {
        m_application.reset();
        Stop(m_windowManager);
        Stop(m_server);
    }

    static xcb_connection_t* Connection() {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        return x11 ? x11->connection() : nullptr;
    }

    // A window manager marks the windows it manages with WM_STATE (ICCCM).
    static bool IsManaged(WId window) {
        return HasProperty(static_cast<xcb_window_t>(window), "WM_STATE");
    }

  private:
    // A window manager announces itself on the root window (EWMH).
    static bool WindowManagerRuns() { return HasProperty(Root(), "_NET_SUPPORTING_WM_CHECK"); }

    static xcb_atom_t Atom(const char* name) {
        xcb_connection_t* connection = Connection();
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    static bool HasProperty(xcb_window_t window, const char* name) {
        xcb_connection_t* connection = Connection();
        if (!connection) return false;
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
            nullptr);
        const bool set = property && property->type != XCB_ATOM_NONE;
        std::free(property);
        return set;
    }

    static xcb_window_t Root() {
        return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
    }

    // Asks for the frame extents of an unmapped window, which the window manager's event loop
    // sets (EWMH); asked again until they are set, as a request in its start-up may be lost.
    static bool WindowManagerAnswers(WId window) {
        const auto id = static_cast<xcb_window_t>(window);
        if (HasProperty(id, "_NET_FRAME_EXTENTS")) return true;
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = id;
        request.type = Atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(Connection(), 0, Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(Connection());
        return false;
    }

    int m_argc = 1;
    char m_name[8] = "tarvelo";
    char* m_argv[2] = {m_name, nullptr};
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    std::unique_ptr<QApplication> m_application;
};

class WindowManagerTest : public FormTest {
  protected:
    // Where the X server has the window: the top-left of its client area on the screen.
    QPoint WhereXHasTheWindow() const {
        xcb_connection_t* connection = DesktopSession::Connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            connection,
            xcb_translate_coordinates(connection, static_cast<xcb_window_t>(form->winId()), root, 0,
                                      0),
            nullptr);
        const QPoint at = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
        std::free(reply);
        return at;
    }

    // Shows the form and waits until the window manager has framed and placed it.
    void StartManagedForm() {
        StartForm();
        ASSERT_TRUE(WaitFor([this] {
            return form->windowHandle()->isExposed() && DesktopSession::IsManaged(form->winId()) &&
                   WhereXHasTheWindow() == Centred();
        })) << "the window stands at "
            << WhereXHasTheWindow().x() << "," << WhereXHasTheWindow().y();
    }

    QPoint Centred() const {
        const QRect area = form->screen()->availableGeometry();
        return area.topLeft() +
               QPoint((area.width() - form->width()) / 2, (area.height() - form->height()) / 2);
    }
};

// The drive box's list and every message box are placed from where Qt believes the window
// stands; that must be where the window manager put it from the first show on, not only after
// a drag.
TEST_F(WindowManagerTest, QtKnowsWhereTheWindowStandsFromTheFirstShow) {
    StartManagedForm();
    // A loaded machine may hear of the placement late; a wrong belief never corrects itself.
    ASSERT_TRUE(WaitFor([this] {
        return form->windowHandle()->position() == WhereXHasTheWindow();
    })) << "Qt believes the window stands at "
        << form->windowHandle()->position().x() << "," << form->windowHandle()->position().y();
    QWidget* driveBox = Control(kDriveBox);
    EXPECT_EQ(driveBox->mapToGlobal(QPoint(0, 0)),
              WhereXHasTheWindow() + driveBox->mapTo(form.get(), QPoint(0, 0)));
}

// Dragged by the title strip to 12 and 11 pixels from the screen's corner, the window snaps into
// it, on the X server as in Qt's belief.
TEST_F(WindowManagerTest, DraggingTheTitleStripMovesAndSnaps) {
    StartManagedForm();
    QWidget* title = Control(kTitleStrip);
    const QPoint grip(100, 10);
    ASSERT_TRUE(
        WaitFor([this] { return form->windowHandle()->position() == WhereXHasTheWindow(); }));
    const QPoint start = form->pos();
    QTest::mousePress(title, Qt::LeftButton, Qt::NoModifier, grip);
    QTest::mouseMove(title, grip - (start - QPoint(12, 11)));
    QTest::mouseRelease(title, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(WaitFor([this] { return WhereXHasTheWindow() == QPoint(0, 0); }))
        << "the window stands at " << WhereXHasTheWindow().x() << "," << WhereXHasTheWindow().y();
    ASSERT_TRUE(WaitFor([this] { return form->windowHandle()->position() == QPoint(0, 0); }));
}

}  // namespace
}  // namespace tarvelo::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tarvelo::test::DesktopSession);
    return RUN_ALL_TESTS();
}
