#include "platform/AppServices.h"

#include <cctype>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/Log.h"

extern char** environ;

namespace hr {

namespace {

// Characters that show as nothing or break a line: spaces (U+00A0, U+1680, U+2000-U+200A, U+202F,
// U+205F, U+3000), zero-width and direction marks (U+200B-U+200F, U+202A-U+202E, U+2060-U+206F,
// U+FEFF), line and paragraph separators (U+2028, U+2029), and the C1 controls (U+0080-U+009F).
bool invisible(char32_t c) {
    return (c >= 0x80 && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200f) ||
           (c >= 0x2028 && c <= 0x202f) || (c >= 0x205f && c <= 0x206f) || c == 0x3000 || c == 0xfeff;
}

// True for UTF-8 text of printable characters only: no ASCII space or control, nothing invisible,
// no malformed sequence (which the opener might read as anything).
bool visibleText(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (b <= 0x20 || b == 0x7f) return false;
            ++i;
            continue;
        }
        int n = -1; // continuation bytes
        if (b >= 0xc2 && b < 0xe0)
            n = 1;
        else if (b >= 0xe0 && b < 0xf0)
            n = 2;
        else if (b >= 0xf0 && b < 0xf5)
            n = 3;
        if (n < 0 || i + size_t(n) >= s.size()) return false;
        char32_t c = b & (0x3f >> n);
        for (int k = 1; k <= n; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cont & 0xc0) != 0x80) return false;
            c = (c << 6) | (cont & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed.
        if ((n == 2 && c < 0x800) || (n == 3 && (c < 0x10000 || c > 0x10ffff)) ||
            (c >= 0xd800 && c <= 0xdfff))
            return false;
        if (invisible(c)) return false;
        i += size_t(n) + 1;
    }
    return true;
}

} // namespace

AppState& AppState::process() {
    static AppState state;
    return state;
}

std::string AppServices::version() {
    return HR_VERSION;
}

bool AppServices::isOpenableUrl(std::string_view url) {
    auto startsWith = [&](std::string_view p) {
        if (url.size() < p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    std::string_view rest;
    if (startsWith("https://"))
        rest = url.substr(8);
    else if (startsWith("http://"))
        rest = url.substr(7);
    else
        return false;
    if (!visibleText(url)) return false;
    // A host is required: the authority ends at the path, query or fragment, and the host sits
    // between any "user@" and any ":port".
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const size_t at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (!host.empty() && host.front() != '[')
        host = host.substr(0, host.find(':')); // [::1]:80 keeps its brackets
    return !host.empty();
}

bool AppServices::openUrl(std::string_view url) {
    std::string u(url);
    if (!isOpenableUrl(url)) {
        log_.debug("refused to open address '" + u + "': only http and https addresses are opened");
        return false;
    }
    log_.debug("open address " + u);
    if (opener_) return opener_(u);
    // The address is one argument of xdg-open: no shell ever sees it.
    pid_t pid;
    char prog[] = "xdg-open";
    char* argv[] = {prog, u.data(), nullptr};
    reapOpeners();
    if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) {
        log_.debug("could not start xdg-open");
        return false;
    }
    openers_.push_back(pid);
    return true;
}

void AppServices::reapOpeners() {
    if (openers_.empty()) return;
    std::erase_if(openers_, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

AppServices::~AppServices() {
    reapOpeners();
}

} // namespace hr
