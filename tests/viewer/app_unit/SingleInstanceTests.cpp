// One running instance per user and version: the lock, the hand-over over
// the UNIX socket and what the listener refuses.
#include "viewer/app/qixvSingleInstance.h"

#include "tests/common/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Starts instances on a folder made for each test and checks which role each one gets and which
// texts reach the first. Start decides the role by the lock in the folder, and only an instance
// that is first goes on to Listen. The first takes messages only while Poll is called, and a
// sender waits for its answer byte, so the two cannot take turns on one thread. The sender
// therefore runs in a task or a child process while the test polls.
class SingleInstance : public testing::Test {
 protected:
  void SetUp() override
  {
    base = qixtest::TempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    folder = (base / "QIX.view9.8.7").string();
  }

  // Serves the listener until the future is ready; the texts it accepted.
  std::vector<std::string> ServeUntil(qixvSingleInstance& listener, std::future<int>& done, int& answer)
  {
    std::vector<std::string> texts;
    // The wait of 5 ms is both the pause between polls and the test for the end. The sender
    // finishes only after its answer or a closed connection, so polling has to go on until then.
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      listener.Poll([&](const std::string& t) { texts.push_back(t); });
    answer = done.get();
    return texts;
  }

  // Sends raw bytes over a new connection; the answer byte, -1 without an
  // answer, -3 when no connection was made.
  static int SendRaw(const qixString& path, const std::string& bytes)
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // snprintf keeps within the address field and always ends the path with a zero.
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    int result = -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
      // The sending side is shut down by now, so the listener sees the end of a message that is
      // shorter than announced. The read waits for one byte; a connection closed without an answer
      // leaves the result at -1.
      char c = 0;
      if (::recv(fd, &c, 1, 0) == 1) result = c;
    } else {
      result = -3;
    }
    ::close(fd);
    return result;
  }

  // The length is given apart from the text, so that a test can announce more or fewer bytes than
  // it sends.
  static std::string Framed(const std::string& text, std::uint32_t length)
  {
    std::string out(4, '\0');
    // Lowest byte first: a length of 300, which is 0x12C, becomes the bytes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return out + text;
  }

  fs::path base;
  qixString folder;
};

TEST_F(SingleInstance, ASecondStartHandsItsTextToTheFirst)
{
  qixvSingleInstance first("9.8.7", folder);
  ASSERT_EQ(first.Start("", ""), qixvSingleInstance::Role::kFirst);
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  // Only the owner may enter the folder. lstat looks at the entry itself, so a link would not pass
  // for the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(first.Listen());

  // Two arguments, each ended by a zero byte. They must arrive as one text with both zeros, so the
  // transfer has to go by length and not stop at the first zero.
  const std::string text = std::string("/slides/a b.svs") + '\0' + "-setscale 1 -exit" + '\0';
  std::future<int> done = std::async(std::launch::async, [&] {
    qixvSingleInstance second("9.8.7", folder);
    // The expected text is the first argument; "masked" must not turn up at the listener.
    return static_cast<int>(second.Start(text, "masked"));
  });
  int role = -1;
  EXPECT_EQ(ServeUntil(first, done, role), std::vector<std::string>{text});
  EXPECT_EQ(role, static_cast<int>(qixvSingleInstance::Role::kHandedOver));
}

TEST_F(SingleInstance, TheListenerRefusesOversizedBrokenAndShortMessages)
{
  qixvSingleInstance first("9.8.7", folder);
  ASSERT_EQ(first.Start("", ""), qixvSingleInstance::Role::kFirst);
  ASSERT_TRUE(first.Listen());
  struct Case {
    const char* name;
    std::string bytes;
    int answer;
  };
  // An empty message is valid and delivers one empty text. The oversized case sends a single byte,
  // so it is refused by its announced length. C3 calls for a continuation byte, which 28 is not;
  // C0 AF is a slash stretched to two bytes; ED A0 80 encodes the surrogate D800. The last two end
  // early: 3 bytes of 10, and 2 bytes of the 4 that hold the length.
  const Case cases[] = {
      {"valid", Framed("-exit", 5), 1},
      {"empty", Framed("", 0), 1},
      {"above 1 MiB", Framed("x", qixvSingleInstance::kMaxMessage + 1), 0},
      {"not UTF-8", Framed("\xC3\x28", 2), 0},
      {"overlong", Framed("\xC0\xAF", 2), 0},
      {"surrogate", Framed("\xED\xA0\x80", 3), 0},
      {"shorter than announced", Framed("abc", 10), 0},
      {"no length", std::string("ab"), 0},
  };
  // One listener takes all the cases in turn, so a refused message must leave it able to serve the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::future<int> done = std::async(std::launch::async, [&] { return SendRaw(first.GetSocketPath(), c.bytes); });
    // -2 is a value SendRaw does not return, so an answer that was never set cannot pass for a
    // result.
    int answer = -2;
    const std::vector<std::string> texts = ServeUntil(first, done, answer);
    EXPECT_EQ(answer, c.answer);
    // A refused message must not reach the callback, whatever part of it had arrived.
    EXPECT_EQ(texts.size(), c.answer == 1 ? 1u : 0u);
  }
  // More bytes than announced: only the announced ones are taken.
  std::future<int> done =
      std::async(std::launch::async, [&] { return SendRaw(first.GetSocketPath(), Framed("abcdef", 3)); });
  int answer = -2;
  EXPECT_EQ(ServeUntil(first, done, answer), std::vector<std::string>{"abc"});
}

TEST_F(SingleInstance, AStartWhileTheFirstHasNoSocketRunsOnItsOwn)
{
  qixvSingleInstance first("9.8.7", folder);
  ASSERT_EQ(first.Start("", ""), qixvSingleInstance::Role::kFirst);
  qixvSingleInstance second("9.8.7", folder);
  // The lock is held, but Listen was never called, so there is no one to take the text. The second
  // start then runs by itself and does not fail.
  EXPECT_EQ(second.Start("-exit", "-exit"), qixvSingleInstance::Role::kAlone);
  // Another version has a folder of its own.
  qixvSingleInstance other("9.8.8", (base / "QIX.view9.8.8").string());
  EXPECT_EQ(other.Start("-exit", "-exit"), qixvSingleInstance::Role::kFirst);
}

TEST_F(SingleInstance, AFirstThatNoLongerAcceptsLetsTheSecondRunOnItsOwn)
{
  qixvSingleInstance first("9.8.7", folder);
  ASSERT_EQ(first.Start("", ""), qixvSingleInstance::Role::kFirst);
  // A listener that never accepts, its queue filled: a blocking connect
  // would wait there for good.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", first.GetSocketPath().c_str());
  // The path is free because the first instance has not called Listen; a plain socket takes its
  // place there.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> waiting;
  // The sockets do not block, so a full queue shows as a failed connect and ends the loop. The
  // connected ones stay open until the end, to keep their places in the queue.
  for (int i = 0; i < 8; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      break;
    }
    waiting.push_back(fd);
  }
  auto second = std::async(std::launch::async, [&] {
    qixvSingleInstance instance("9.8.7", folder);
    return instance.Start("-exit", "-exit");
  });
  ASSERT_EQ(second.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the second start hangs";
  EXPECT_EQ(second.get(), qixvSingleInstance::Role::kAlone);
  for (const int fd : waiting) ::close(fd);
  ::close(listener);
}

TEST_F(SingleInstance, TheLockGoesWithTheInstance)
{
  {
    qixvSingleInstance first("9.8.7", folder);
    ASSERT_EQ(first.Start("", ""), qixvSingleInstance::Role::kFirst);
    ASSERT_TRUE(first.Listen());
  }
  // The end of the block destroys the first instance, which must remove its socket file as well as
  // release the lock. A file left behind would make the bind of the next listener fail.
  EXPECT_FALSE(fs::exists(fs::path(folder.c_str()) / "instance.sock"));
  qixvSingleInstance next("9.8.7", folder);
  EXPECT_EQ(next.Start("", ""), qixvSingleInstance::Role::kFirst);
  EXPECT_TRUE(next.Listen());
}

TEST_F(SingleInstance, AFolderThatIsNotPrivateIsNotUsed)
{
  fs::create_directories(folder.c_str());
  // Gives every other user full access, so the folder can't be trusted to hold the lock and the
  // socket; the instance runs alone instead of repairing it.
  fs::permissions(folder.c_str(), fs::perms::owner_all | fs::perms::others_all);
  qixvSingleInstance first("9.8.7", folder);
  EXPECT_EQ(first.Start("", ""), qixvSingleInstance::Role::kAlone);
  const qixString link = (base / "QIX.viewlink").string();
  // A link in place of the folder is refused too, even though it leads to an existing directory.
  fs::create_directory_symlink(base, link.c_str());
  qixvSingleInstance linked("9.8.7", link);
  EXPECT_EQ(linked.Start("", ""), qixvSingleInstance::Role::kAlone);
}

TEST_F(SingleInstance, APeerOfAnotherUserIsRefused)
{
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  qixvSingleInstance first("9.8.7", folder);
  ASSERT_EQ(first.Start("", ""), qixvSingleInstance::Role::kFirst);
  ASSERT_TRUE(first.Listen());
  // Let the other user reach the socket; the check is the peer's uid.
  fs::permissions(folder.c_str(), fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(first.GetSocketPath().c_str(), fs::perms::all);
  const std::string path = first.GetSocketPath();
  const pid_t child = fork();
  if (child == 0) {
    // The group is changed first, because without root rights the process could no longer change
    // it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    const int answer = SendRaw(path, Framed("-exit", 5));
    // The exit status carries the result to the parent: 0 for connected without an answer, 2 for
    // no connection, 1 for any answer byte. _exit ends the child without running the exit handlers
    // it inherited from the test program.
    _exit(answer == -1 ? 0 : answer == -3 ? 2 : 1);
  }
  int status = 0;
  bool accepted = false;
  while (waitpid(child, &status, WNOHANG) == 0) {
    // Poll stands on the left so that it runs each time, even once accepted is true.
    accepted = first.Poll([](const std::string&) {}) || accepted;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One more poll for a connection that was still waiting when the child ended.
  accepted = first.Poll([](const std::string&) {}) || accepted;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // connected, and no answer came
  EXPECT_FALSE(accepted);
}

}  // namespace
