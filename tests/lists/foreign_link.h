// A symbolic link that another user owns, as a hostile neighbour plants one in a shared folder
// (mode 1777) to have the program write into a file of its choosing.
#pragma once

#ifndef _WIN32
#include <unistd.h>

#include <iostream>
#include <string>

namespace lovidar::test {

// Only root can give a link to another user: elsewhere the case that needs one is left out,
// and says so.
inline bool foreignLinkLeftOut(const std::string& what) {
    if (::geteuid() == 0)
        return false;
    std::cout << "left out (it needs root to give a link to another user): " << what << "\n";
    return true;
}

// The link belongs to nobody (65534).
inline bool plantForeignLink(const std::string& target, const std::string& at) {
    return ::symlink(target.c_str(), at.c_str()) == 0 && ::lchown(at.c_str(), 65534, 65534) == 0;
}

} // namespace lovidar::test
#endif
