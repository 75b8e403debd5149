// The bus between processes: each child role is this test program run again in the same
// suite root.

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <numeric>
#include <sstream>
#include <thread>

#include "platform/system/Clock.h"
#include "platform/bus/MessageBus.h"
#include "platform/registry/RegistryDatabase.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::Hive;
using korvane::platform::MessageBus;
using korvane::platform::RegistryDatabase;
using korvane::platform::RegistryStore;
using korvane::platform::RegistryValue;
using korvane::platform::SuiteRoot;
using korvane::platform::WindowDirectory;
using korvane::platform::WindowEntry;
using korvane::platform::WindowHandle;
using korvane::testkit::ChildProcess;
using korvane::testkit::eventually;
using korvane::testkit::fileText;
using korvane::testkit::ManualTime;
using korvane::testkit::writeFileAtomically;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using PostResult = MessageBus::PostResult;
using SendStatus = MessageBus::SendStatus;

constexpr const char* kTestMessage = "KorvaneBusTestMessage";

std::optional<WindowEntry> waitForWindow(const std::string& className) {
    std::optional<WindowEntry> found;
    eventually([&] { return (found = WindowDirectory::find(className)).has_value(); });
    return found;
}

// Messages taken by this process's endpoint, waited for with a deadline.
class Inbox {
public:
    MessageBus::Dispatcher dispatcher() {
        return [this](const MessageBus::Message& message, MessageBus::Reply) {
            std::lock_guard guard(m_mutex);
            m_messages.push_back(message);
            m_cv.notify_all();
        };
    }
    std::vector<MessageBus::Message> waitUntil(const std::function<bool(const std::vector<MessageBus::Message>&)>& done) {
        std::unique_lock lock(m_mutex);
        korvane::platform::Clock::instance().waitFor(m_cv, lock, 30s, [&] { return done(m_messages); });
        return m_messages;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<MessageBus::Message> m_messages;
};

struct ListeningGuard {
    ~ListeningGuard() {
        MessageBus::instance().setDispatcher(nullptr);
        MessageBus::instance().stop();
    }
};

}  // namespace

// Waits for the file "go", registers the names given after the output file and writes
// "name=number" lines to it.
KORVANE_CHILD_ROLE(busRegistrar) {
    if (!eventually([] { return fs::exists(SuiteRoot::path() / "go"); })) return 1;
    std::ostringstream out;
    for (std::size_t i = 1; i < args.size(); ++i) out << args[i] << '=' << MessageBus::registerMessage(args[i]) << '\n';
    writeFileAtomically(args.at(0), out.str());
    return 0;
}

// Lists a window of the class args[0], waits for one test message and writes its window's
// handle and what it received to the file args[1].
KORVANE_CHILD_ROLE(busListener) {
    Inbox inbox;
    MessageBus::instance().setDispatcher(inbox.dispatcher());
    const WindowHandle window = WindowDirectory::add(args.at(0), "listener");
    const std::uint32_t number = MessageBus::registerMessage(kTestMessage);
    const auto received = inbox.waitUntil([&](const auto& messages) {
        return std::any_of(messages.begin(), messages.end(), [&](const auto& m) { return m.message == number; });
    });
    std::ostringstream out;
    out << window << '\n';
    for (const auto& m : received) out << m.window << ' ' << m.message << ' ' << m.wParam << ' ' << m.lParam << '\n';
    writeFileAtomically(args.at(1), out.str());
    MessageBus::instance().stop();
    WindowDirectory::remove(window);
    return received.empty() ? 1 : 0;
}

// Answers sends to a window of the class args[0] in the way their wParam asks, until a
// message with wParam 99 arrives.
KORVANE_CHILD_ROLE(busAnswerer) {
    std::mutex mutex;
    std::condition_variable cv;
    bool quit = false;
    std::vector<MessageBus::Reply> kept;
    std::vector<std::thread> later;
    MessageBus::instance().setDispatcher([&](const MessageBus::Message& message, MessageBus::Reply reply) {
        switch (message.wParam) {
        case 0: reply.answer(message.lParam * 2); break;
        case 1: later.emplace_back([reply, value = message.lParam]() mutable { reply.answer(value + 1); }); break;
        case 2: break;  // dropped unanswered
        case 3: {       // kept and never answered while the sender waits
            std::lock_guard guard(mutex);
            kept.push_back(reply);
            std::ofstream(SuiteRoot::path() / "kept", std::ios::app) << "1\n";
            break;
        }
        case 4: reply.answer(std::accumulate(message.data.begin(), message.data.end(), std::int64_t{0})); break;
        case 5:
            reply.answer(message.lParam);
            reply.answer(-1);
            break;
        case 99: {
            std::lock_guard guard(mutex);
            quit = true;
            cv.notify_all();
            break;
        }
        default: break;
        }
    });
    const WindowHandle window = WindowDirectory::add(args.at(0), "answerer");
    {
        std::unique_lock lock(mutex);
        if (!korvane::platform::Clock::instance().waitFor(cv, lock, 60s, [&] { return quit; })) return 1;
    }
    MessageBus::instance().stop();
    // Their senders have given up: a late answer must do no harm.
    for (MessageBus::Reply& reply : kept) reply.answer(1);
    for (std::thread& thread : later) thread.join();
    WindowDirectory::remove(window);
    return 0;
}

// Lists a listening window of the class args[0] and waits to be ended (args[1] "kill") or
// for the file release-<class> (then it ends without taking the window off the list).
KORVANE_CHILD_ROLE(busWindowHolder) {
    MessageBus::instance().setDispatcher([](const MessageBus::Message&, MessageBus::Reply) {});
    WindowDirectory::add(args.at(0), "");
    const fs::path release = SuiteRoot::path() / ("release-" + args.at(0));
    return eventually([&] { return fs::exists(release); }, 60s) ? 0 : 1;
}

// Lists a window of the class args[0] and writes the wParams of the test messages it receives,
// one a line, to the file args[1] once one with wParam 99 arrives.
KORVANE_CHILD_ROLE(busRecorder) {
    Inbox inbox;
    MessageBus::instance().setDispatcher(inbox.dispatcher());
    const WindowHandle window = WindowDirectory::add(args.at(0), "recorder");
    const std::uint32_t number = MessageBus::registerMessage(kTestMessage);
    const auto received = inbox.waitUntil([&](const auto& messages) {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const auto& m) { return m.message == number && m.wParam == 99; });
    });
    std::ostringstream out;
    for (const auto& m : received)
        if (m.message == number) out << m.wParam << '\n';
    writeFileAtomically(args.at(1), out.str());
    MessageBus::instance().stop();
    WindowDirectory::remove(window);
    return 0;
}

constexpr const char* kSettingsKey = "Software\\ZETVELK\\Korvane\\BusTest";

// Lists a window of the class args[0] and, for each test message, appends its wParam and the
// setting "Level" it then reads from the settings file to the file args[1], until wParam 99.
KORVANE_CHILD_ROLE(busSettingsReader) {
    // Opened before the window is listed: opening takes the file's write lock once.
    RegistryStore& store = RegistryStore::instance();
    Inbox inbox;
    const std::uint32_t number = MessageBus::registerMessage(kTestMessage);
    MessageBus::instance().setDispatcher([&](const MessageBus::Message& message, MessageBus::Reply reply) {
        if (message.message == number) {
            const auto key = store.openKey(Hive::CurrentUser, kSettingsKey);
            const auto level = key ? key->value("Level") : std::nullopt;
            std::ofstream(args.at(1), std::ios::app)
                << message.wParam << ' ' << (level ? level->asDword().value_or(0) : 0) << std::endl;
        }
        inbox.dispatcher()(message, std::move(reply));
    });
    const WindowHandle window = WindowDirectory::add(args.at(0), "reader");
    inbox.waitUntil([&](const auto& messages) {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const auto& m) { return m.message == number && m.wParam == 99; });
    });
    MessageBus::instance().stop();
    WindowDirectory::remove(window);
    return 0;
}

// Waits for the file "go", then posts the test message with wParam args[1] to the window of
// the class args[0].
KORVANE_CHILD_ROLE(busPoster) {
    if (!eventually([] { return fs::exists(SuiteRoot::path() / "go"); })) return 1;
    const auto target = WindowDirectory::find(args.at(0));
    if (!target) return 2;
    return MessageBus::post(target->handle, MessageBus::registerMessage(kTestMessage), std::stoull(args.at(1)), 0) ==
                   PostResult::Posted
               ? 0
               : 3;
}

// Lists a window whose handler ends the program with exit code 7, and posts to it.
KORVANE_CHILD_ROLE(busExitingHandler) {
    MessageBus::instance().setDispatcher([](const MessageBus::Message&, MessageBus::Reply) { std::exit(7); });
    const WindowHandle window = WindowDirectory::add("ExitingHandler", "");
    if (MessageBus::post(window, MessageBus::registerMessage(kTestMessage), 0, 0) != PostResult::Posted) return 2;
    std::promise<void>().get_future().wait();  // until the handler ends the program
    return 3;
}

// Connects to the endpoint of the window of class args[0] while it may, posts wParam 1, then
// becomes the user nobody and posts wParam 2 on the same connection.
KORVANE_CHILD_ROLE(busForeignSender) {
    const auto target = WindowDirectory::find(args.at(0));
    if (!target) return 2;
    auto link = MessageBus::Link::open(target->ownerPid);
    if (!link) return 3;
    const std::uint32_t number = MessageBus::registerMessage(kTestMessage);
    if (link->post(target->handle, number, 1, 0) != PostResult::Posted) return 4;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 5;
    const bool posted = link->post(target->handle, number, 2, 0) == PostResult::Posted;
    // As another user the sanitizers' exit checks cannot inspect this process.
    std::_Exit(posted ? 0 : 6);
}

TEST(MessageBusProcessTest, RegisteredNumbersAgreeAcrossConcurrentProcesses) {
    korvane::testkit::ScopedSuite suite;
    std::vector<std::string> names = {"msgServiceControl", "msgShowHideAssign", "msgToAssign",
                                      "msgShowHideHUI",    "msgShowHideQ290",   "msgShowHideQ290PRE",
                                      "msgKorvaneRKControl", "HereAreThePmapMessages", "TimecodeMessage",
                                      "FROMBravikMessage", "AssignDlgUpdate",   "Zet Show TB Icons"};
    for (int i = 0; i < 40; ++i) names.push_back("Name" + std::to_string(i));
    constexpr int kChildren = 4;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int c = 0; c < kChildren; ++c) {
        std::vector<std::string> args = {(suite.root() / ("numbers-" + std::to_string(c))).string()};
        // Each child registers in another order, some names in another case.
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string name = names[(i + static_cast<std::size_t>(c) * 5) % names.size()];
            if (c % 2 == 1) {
                for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            }
            args.push_back(name);
        }
        children.push_back(std::make_unique<ChildProcess>("busRegistrar", args));
    }
    // All start together, so that registrations of one name meet in time.
    std::ofstream(suite.root() / "go") << "go";
    std::map<std::string, std::uint32_t> mine;
    for (auto it = names.rbegin(); it != names.rend(); ++it) mine[*it] = MessageBus::registerMessage(*it);

    for (auto& child : children) ASSERT_EQ(child->wait(), 0);
    std::set<std::uint32_t> distinct;
    for (const auto& [name, number] : mine) distinct.insert(number);
    EXPECT_EQ(distinct.size(), names.size());
    for (int c = 0; c < kChildren; ++c) {
        std::istringstream lines(fileText(suite.root() / ("numbers-" + std::to_string(c))));
        std::size_t count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            const std::size_t eq = line.rfind('=');
            const std::string name = line.substr(0, eq);
            const auto match = std::find_if(mine.begin(), mine.end(), [&](const auto& entry) {
                return strcasecmp(entry.first.c_str(), name.c_str()) == 0;
            });
            ASSERT_NE(match, mine.end()) << name;
            EXPECT_EQ(std::stoul(line.substr(eq + 1)), match->second) << "child " << c << ": " << name;
        }
        EXPECT_EQ(count, names.size()) << "child " << c;
    }
}

TEST(MessageBusProcessTest, BroadcastReachesEveryTopLevelWindowOfEveryProcess) {
    korvane::testkit::ScopedSuite suite;
    ListeningGuard guard;
    Inbox inbox;
    MessageBus::instance().setDispatcher(inbox.dispatcher());
    const WindowHandle own = WindowDirectory::add("BroadcastSender", "");

    const char* classes[] = {"ListenerOne", "ListenerTwo"};
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (const char* name : classes) {
        children.push_back(std::make_unique<ChildProcess>(
            "busListener", std::vector<std::string>{name, (suite.root() / (std::string(name) + ".report")).string()}));
    }
    for (const char* name : classes) ASSERT_TRUE(waitForWindow(name)) << name;

    const std::uint32_t number = MessageBus::registerMessage(kTestMessage);
    EXPECT_EQ(MessageBus::broadcast(number, 4, -7), 3u);

    for (auto& child : children) EXPECT_EQ(child->wait(), 0);
    for (const char* name : classes) {
        std::istringstream report(fileText(suite.root() / (std::string(name) + ".report")));
        WindowHandle window = 0;
        report >> window;
        std::vector<std::string> lines;
        for (std::string line; std::getline(report >> std::ws, line);) lines.push_back(line);
        const std::string expected = std::to_string(window) + ' ' + std::to_string(number) + " 4 -7";
        EXPECT_EQ(lines, std::vector<std::string>{expected}) << name;
    }
    const auto received = inbox.waitUntil([](const auto& messages) { return !messages.empty(); });
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].window, own);
    EXPECT_EQ(received[0].wParam, 4u);
    EXPECT_EQ(received[0].lParam, -7);
}

TEST(MessageBusProcessTest, SendReturnsTheAnswerOfTheHandlerInAnotherProcess) {
    korvane::testkit::ScopedSuite suite;
    ChildProcess child("busAnswerer", {"Answerer"});
    const auto target = waitForWindow("Answerer");
    ASSERT_TRUE(target);
    const std::uint32_t number = MessageBus::registerMessage(kTestMessage);

    struct Case {
        const char* what;
        std::uint64_t mode;
        std::int64_t lParam;
        std::vector<std::uint8_t> data;
        SendStatus status;
        std::int64_t result;
    } cases[] = {
        {"answered at once", 0, 21, {}, SendStatus::Answered, 42},
        {"answered at once, negative", 0, -5, {}, SendStatus::Answered, -10},
        {"answered from another thread", 1, 41, {}, SendStatus::Answered, 42},
        {"data carried along", 4, 0, {1, 2, 3, 250}, SendStatus::Answered, 256},
        {"only the first answer counts", 5, 7, {}, SendStatus::Answered, 7},
        {"dropped unanswered", 2, 0, {}, SendStatus::NoAnswer, 0},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = korvane::platform::uptimeMs();
        const auto result = MessageBus::send(target->handle, number, c.mode, c.lParam, 30s, c.data);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.result, c.result) << c.what;
        EXPECT_LT(korvane::platform::uptimeMs() - before, 10000u) << c.what << " waited for the time-out";
    }
    EXPECT_EQ(MessageBus::post(target->handle, number, 99, 0), PostResult::Posted);
    EXPECT_EQ(child.wait(), 0);
}

TEST(MessageBusProcessTest, SendToAHandlerThatNeverAnswersTimesOutByTheSuitesClock) {
    korvane::testkit::ScopedSuite suite;
    ChildProcess child("busAnswerer", {"Answerer"});
    const auto target = waitForWindow("Answerer");
    ASSERT_TRUE(target);

    const auto realStart = std::chrono::steady_clock::now();
    MessageBus::SendResult result;
    std::uint64_t elapsed = 0;
    {
        ManualTime time(1000);
        result = time.runWhileTimeMoves([&] { return MessageBus::send(target->handle, 0xC000, 3, 0, 300s); },
                                        elapsed, 500ms);
    }

    EXPECT_EQ(result.status, SendStatus::TimedOut);
    EXPECT_GE(elapsed, 300000u);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, 20s);
    // The handler did get the message: it holds the answer back.
    EXPECT_TRUE(eventually([&] { return fs::exists(suite.root() / "kept"); }));

    EXPECT_EQ(MessageBus::post(target->handle, 0xC000, 99, 0), PostResult::Posted);
    EXPECT_EQ(child.wait(), 0);
}

TEST(MessageBusProcessTest, ASenderLearnsAtOnceWhenTheReceiverDiesWithoutAnswering) {
    korvane::testkit::ScopedSuite suite;
    ChildProcess child("busAnswerer", {"Answerer"});
    const auto target = waitForWindow("Answerer");
    ASSERT_TRUE(target);
    auto pending = std::async(std::launch::async, [&] { return MessageBus::send(target->handle, 0xC000, 3, 0, 60s); });
    ASSERT_TRUE(eventually([&] { return fs::exists(suite.root() / "kept"); }));
    child.kill();
    ASSERT_EQ(pending.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(pending.get().status, SendStatus::NoAnswer);
}

TEST(MessageBusProcessTest, PostToAWindowOfAnEndedProcessFailsCleanly) {
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        korvane::testkit::ScopedSuite suite;
        ChildProcess child("busWindowHolder", {"Holder"});
        const auto target = waitForWindow("Holder");
        ASSERT_TRUE(target);
        ASSERT_EQ(MessageBus::post(target->handle, 0xC000, 1, 0), PostResult::Posted);
        if (killed) {
            child.kill();
            child.wait();
        } else {
            std::ofstream(suite.root() / "release-Holder") << "go";
            ASSERT_EQ(child.wait(), 0);
        }
        EXPECT_EQ(MessageBus::post(target->handle, 0xC000, 2, 0), PostResult::NoWindow);
        EXPECT_EQ(MessageBus::send(target->handle, 0xC000, 2, 0, 30s).status, SendStatus::NoWindow);
        EXPECT_EQ(MessageBus::broadcast(0xC000, 3, 0), 0u);
        EXPECT_FALSE(WindowDirectory::isWindow(target->handle));
        EXPECT_EQ(fileText(SuiteRoot::runDirectory() / "windows").find("Holder"), std::string::npos);
    }
}

// A stopped program (kill -STOP) takes no messages: its queue fills, and from then on every post
// and broadcast to it is dropped at once, so the programs that post to it on a clock go on. The
// suite's clock stands still here: a post that waited for room on it would never return. Once the
// program goes on it gets what was queued before, in order, and what is posted after.
TEST(MessageBusProcessTest, AStoppedProgramHoldsUpNoPostAndGetsWhatComesAfterOnceItGoesOn) {
    korvane::testkit::ManualTime time;
    korvane::testkit::ScopedSuite suite;
    Inbox inbox;
    ListeningGuard guard;
    MessageBus::instance().setDispatcher(inbox.dispatcher());
    const WindowHandle own = WindowDirectory::add("StillListening", "");
    const fs::path report = suite.root() / "recorder.report";
    ChildProcess child("busRecorder", {"Stopped", report.string()});
    const auto target = waitForWindow("Stopped");
    ASSERT_TRUE(target);
    const std::uint32_t number = MessageBus::registerMessage(kTestMessage);
    ASSERT_EQ(::kill(child.pid(), SIGSTOP), 0);
    // The signal takes effect a moment later; until then the child still reads.
    ASSERT_TRUE(eventually([&] {
        const std::string stat = fileText("/proc/" + std::to_string(child.pid()) + "/stat");
        const std::size_t name = stat.rfind(')');
        return name != std::string::npos && stat.compare(name, 3, ") T") == 0;
    }));

    const std::uint64_t droppedBefore = MessageBus::droppedPosts();
    korvane::testkit::CallOnThread posting([&] {
        std::vector<std::uint64_t> queued;
        // Numbered apart from the two posts after the stop (1000, then 99, which ends the child).
        for (std::uint64_t i = 100000; i < 110000; ++i) {
            if (MessageBus::post(target->handle, number, i, 0) != PostResult::Posted) break;
            queued.push_back(i);
        }
        // Five seconds of the engine's heartbeat.
        for (int beat = 0; beat < 20; ++beat) EXPECT_EQ(MessageBus::broadcast(number, 500, 0), 1u) << beat;
        return queued;
    });
    std::vector<std::uint64_t> expected = posting.result();
    EXPECT_EQ(MessageBus::droppedPosts() - droppedBefore, 21u);
    const auto beats = inbox.waitUntil([](const auto& messages) { return messages.size() >= 20; });
    EXPECT_EQ(beats.size(), 20u) << "the receiver that reads gets every heartbeat";
    for (const auto& beat : beats) EXPECT_EQ(beat.window, own);

    ASSERT_EQ(::kill(child.pid(), SIGCONT), 0);
    // Posts each until it goes through: those that still find it full are dropped.
    for (const std::uint64_t last : {1000, 99})
        ASSERT_TRUE(eventually([&] { return MessageBus::post(target->handle, number, last, 0) == PostResult::Posted; }));
    ASSERT_EQ(child.wait(), 0);
    expected.push_back(1000);
    expected.push_back(99);
    std::vector<std::uint64_t> received;
    std::istringstream lines(fileText(report));
    for (std::uint64_t value = 0; lines >> value;) received.push_back(value);
    EXPECT_EQ(received, expected);
}

TEST(MessageBusProcessTest, DatagramsFromAnotherUserAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can start a process that becomes another user";
    korvane::testkit::ScopedSuite suite;
    ListeningGuard guard;
    Inbox inbox;
    MessageBus::instance().setDispatcher(inbox.dispatcher());
    const WindowHandle window = WindowDirectory::add("Guarded", "");

    ChildProcess child("busForeignSender", {"Guarded"});
    ASSERT_EQ(child.wait(), 0);
    // Datagrams arrive in the order they were sent: once this one is in, the foreign one has
    // been dealt with.
    const std::uint32_t number = MessageBus::registerMessage(kTestMessage);
    ASSERT_EQ(MessageBus::post(window, number, 3, 0), PostResult::Posted);
    const auto received = inbox.waitUntil([](const auto& messages) {
        return std::any_of(messages.begin(), messages.end(), [](const auto& m) { return m.wParam == 3; });
    });
    std::vector<std::uint64_t> values;
    for (const auto& m : received) values.push_back(m.wParam);
    EXPECT_EQ(values, (std::vector<std::uint64_t>{1, 3}));
}

TEST(MessageBusProcessTest, AHandlerMayEndTheProgramWithItsOwnExitCode) {
    korvane::testkit::ScopedSuite suite;
    ChildProcess child("busExitingHandler");
    EXPECT_EQ(child.wait(60s), 7);
}

// A program that changes a setting and then tells another program of it: the message reaches
// the other program only once the change is in the file, even while a third program holds the
// file's write lock, and a message from elsewhere is not held up behind it.
TEST(MessageBusProcessTest, AMessagePostedAfterASettingsChangeArrivesOnlyOnceTheChangeIsInTheFile) {
    korvane::testkit::ScopedSuite suite;
    RegistryStore& store = RegistryStore::instance();
    const auto key = store.createKey(Hive::CurrentUser, kSettingsKey).key;
    ASSERT_TRUE(key);
    ASSERT_EQ(key->setValue("Level", RegistryValue::dword(1)), korvane::platform::RegistryStatus::Ok);
    store.flush();
    const fs::path report = suite.root() / "reader.report";
    ChildProcess reader("busSettingsReader", {"SettingsReader", report.string()});
    const auto target = waitForWindow("SettingsReader");
    ASSERT_TRUE(target);
    const std::uint32_t number = MessageBus::registerMessage(kTestMessage);
    // Started first: starting a program brings this one's settings into the file.
    ChildProcess poster("busPoster", {"SettingsReader", "50"});

    RegistryDatabase other(store.file());
    other.execute("BEGIN IMMEDIATE");
    ASSERT_EQ(key->setValue("Level", RegistryValue::dword(2)), korvane::platform::RegistryStatus::Ok);
    EXPECT_TRUE(RegistryStore::anyUncommitted());
    EXPECT_EQ(MessageBus::post(target->handle, number, 1, 0), PostResult::Posted) << "the poster does not wait";
    // A program with no change on its way is served at once, ahead of the held message.
    writeFileAtomically(suite.root() / "go", "");
    ASSERT_EQ(poster.wait(), 0);
    ASSERT_TRUE(eventually([&] { return fileText(report).find("50 ") != std::string::npos; }));
    EXPECT_EQ(fileText(report), "50 1\n");

    other.execute("COMMIT");
    ASSERT_EQ(MessageBus::post(target->handle, number, 99, 0), PostResult::Posted);
    ASSERT_EQ(reader.wait(), 0);
    EXPECT_EQ(fileText(report), "50 1\n1 2\n99 2\n");
    EXPECT_FALSE(RegistryStore::anyUncommitted());
}
