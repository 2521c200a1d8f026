// libFuzzer target for what the browser host reads: the input once as one message body and
// once as the framed stream the browser writes. Every message must get a reply that is JSON
// and fits a frame, and an accepted address must be safe to pass as one argument; anything
// else (or a crash, a leak, undefined behaviour) is a finding.
#include "browserext/host/BrowserHost.h"
#include "browserext/host/HostMessage.h"
#include "browserext/host/NativeMessaging.h"
#include "helpers/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

bool StartsAsWebAddress(const std::string& address)
{
    std::string head = address.substr(0, 8);
    for (char& c : head)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return head.starts_with("http://") || head.starts_with("https://");
}

[[noreturn]] void Finding(const char* what, const std::string& text)
{
    std::fprintf(stderr, "finding: %s: %.200s\n", what, text.c_str());
    std::abort();
}

// The reply the host would send, without starting anything.
void Answer(const std::string& body)
{
    std::string address, why;
    const bool ok = ParseHostRequest(body, address, why);
    const std::string reply = ok ? OkReply() : ErrorReply(kLaunchFailedText, kLaunchFailedTitle, why);
    if (reply.size() > kMaxMessageBytes)
        Finding("reply larger than a frame", reply);
    try {
        HELPERS::JsonReader::Parse(reply);
    } catch (const std::exception&) {
        Finding("reply is not JSON", reply);
    }
    if (ok && (address.find('\0') != std::string::npos || !StartsAsWebAddress(address)))
        Finding("unsafe address accepted", address);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Answer(bytes);

    // The same bytes as the browser's pipe, read frame by frame until it ends.
    const int fd = ::memfd_create("host-input", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ::lseek(fd, 0, SEEK_SET) == 0) {
        std::string body;
        while (ReadFrame(fd, body) == FrameResult::Message)
            Answer(body);
    }
    ::close(fd);
    return 0;
}
