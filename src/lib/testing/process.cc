/*
 * Starts other programs for tests, finds ports and addresses for them, and waits until they
 * listen.
 */
#include "lib/testing/process.h"

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <random>
#include <system_error>

#include "lib/net/dial.h"
#include "lib/testing/eventually.h"

namespace ostrel::testing {
namespace {

// The arguments are laid out before the fork, as the child of a threaded process shouldn't
// allocate memory. They point into `command`, which must not change until then.
pid_t Spawn(std::vector<std::string>& command) {
  std::vector<char*> arguments;
  arguments.reserve(command.size() + 1);
  for (std::string& word : command) {
    arguments.push_back(word.data());
  }
  arguments.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::system_error(errno, std::generic_category(), "fork");
  }
  // The kernel sends the death signal when the thread that forked ends, not just the process, so
  // that thread should outlive the child. If the program can't be run, _exit leaves without
  // flushing buffers copied from the parent.
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execvp(arguments.front(), arguments.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

Process::Process(std::vector<std::string> command) : pid_(Spawn(command)) {}

// SIGKILL can't be caught or ignored, and the wait then reaps the child, which would otherwise
// stay a zombie.
Process::~Process() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

ReservedPort::ReservedPort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  constexpr int kOn = 1;
  sockaddr_in address{.sin_family = AF_INET};
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof address;
  // Binding to port 0 has the kernel choose a free one, which getsockname writes back into
  // `address`. The socket never listens, and its SO_REUSEADDR lets a server that sets the same
  // option bind the port too.
  if (::bind(socket_.Get(), raw, size) != 0 || ::getsockname(socket_.Get(), raw, &size) != 0 ||
      ::setsockopt(socket_.Get(), SOL_SOCKET, SO_REUSEADDR, &kOn, sizeof kOn) != 0) {
    throw std::system_error(errno, std::generic_category(), "reserving a port");
  }
  number_ = ntohs(address.sin_port);
}

std::string PrivateLoopbackAddress() {
  std::random_device source;
  std::uniform_int_distribution<int> byte(1, 254);
  return fmt::format("127.{}.{}.{}", byte(source), byte(source), byte(source));
}

bool AwaitListener(std::string_view address) {
  return Eventually([&] { return net::Dial({}, address).has_value(); });
}

}  // namespace ostrel::testing
