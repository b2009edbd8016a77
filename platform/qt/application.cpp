// The application object: a socket notifier over the message descriptor and a
// zero-interval timer for idle work.
#include "platform/qt/application.h"

#include "platform/core/file_system.h"
#include "platform/core/wait_cursor.h"
#include "platform/core/window_messages.h"
#include "platform/qt/fonts.h"

#include <QCursor>
#include <QSocketNotifier>

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // One pinned font family keeps text metrics alike on every machine.
    setFont(pinnedFont());
    failWritesPastTheFileSizeLimit();

    startMessageServer();
    int descriptor = messageDescriptor();
    // A negative descriptor means no message server: no notifier is made, and messages are then
    // not dispatched from the event loop.
    if (descriptor >= 0) {
        m_messages = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(m_messages.get(), &QSocketNotifier::activated, this,
                         [] { dispatchPendingMessages(); });
    }
    m_idleTimer.setInterval(0);
    QObject::connect(&m_idleTimer, &QTimer::timeout, this, [this] { runIdleWork(); });
    // The second timer is started only by runIdleWork while a run is under way and nesting is
    // allowed, so the work keeps being called from inside that run.
    m_nestedIdleTimer.setInterval(0);
    QObject::connect(&m_nestedIdleTimer, &QTimer::timeout, this, [this] { runIdleWork(); });

    // A sink is set only when none is, and the flag records it, so the destructor clears only a
    // sink this object put in.
    if (!installedMessageSink()) {
        setMessageSink(&m_sink);
        m_sinkInstalled = true;
    }
    if (!installedChooserSink()) {
        setChooserSink(&m_choosers);
        m_choosersInstalled = true;
    }
    // Each busy call pushes a wait cursor and each idle call pops one, so the calls must come in
    // pairs.
    setWaitCursorHandler([](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

Application::~Application()
{
    setWaitCursorHandler({});
    if (m_sinkInstalled && installedMessageSink() == &m_sink)
        setMessageSink(nullptr);
    if (m_choosersInstalled && installedChooserSink() == &m_choosers)
        setChooserSink(nullptr);
    m_messages.reset();
}

Application* Application::instance()
{
    return dynamic_cast<Application*>(QCoreApplication::instance());
}

void Application::setIdleWork(IdleWork work)
{
    m_idleWork = std::move(work);
    if (m_idleWork) {
        m_idleTimer.start();
    } else {
        m_idleTimer.stop();
        m_nestedIdleTimer.stop();
    }
}

void Application::resumeIdleWork()
{
    if (m_idleWork)
        m_idleTimer.start();
}

// Example, nesting allowed: a run from depth 0 makes depth 1 and starts the second timer; a nested
// run from it makes depth 2, and if it returns false the second timer stops. Back at depth 0 the
// second timer stops, and a false result stops the first timer too, until resumeIdleWork or
// setIdleWork starts it again.
void Application::runIdleWork()
{
    if (!m_idleWork) {
        m_idleTimer.stop();
        return;
    }
    if (m_idleDepth > 0 && !m_nestedIdleAllowed)
        return;
    ++m_idleDepth;
    if (m_idleDepth == 1 && m_nestedIdleAllowed)
        m_nestedIdleTimer.start();
    // A copy: the work may replace itself.
    IdleWork work = m_idleWork;
    bool more = work();
    --m_idleDepth;
    if (!more && m_idleDepth > 0)
        m_nestedIdleTimer.stop();
    if (m_idleDepth == 0) {
        m_nestedIdleTimer.stop();
        if (!more)
            m_idleTimer.stop();
    }
}

} // namespace platform
