#include "platform/AppServices.h"

#include <cctype>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/Log.h"

extern char** environ;

namespace hr {

AppState& AppState::process() {
    static AppState state;
    return state;
}

std::string AppServices::version() { return HR_VERSION; }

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
    if (rest.empty() || rest[0] == '/') return false;
    for (char ch : url) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f) return false; // no spaces, controls or newlines
    }
    return true;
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
    std::erase_if(openers_, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

AppServices::~AppServices() { reapOpeners(); }

} // namespace hr
