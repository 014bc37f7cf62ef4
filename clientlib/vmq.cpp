// Stand-in client library. Answers from VelmClientServ.ini in the install
// folder (environment variable VELMORA_BARES): line 0 is the server address
// (question 6), line 1 the establishment name (question 1), delivered as
// upper-case hexadecimal, two digits a byte. A line may end in CR LF or LF;
// the line end is not part of the answer, blanks are. Without the file,
// question 6 is answered "nil" and question 1 with a null pointer; any other
// question gets a null pointer.
#include "vmq.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

thread_local std::string answer;

bool readLine(int index, std::string& out) {
    const char* folder = std::getenv("VELMORA_BARES");
    std::string path = std::string(folder && *folder ? folder : "/srv/velmora/bares") + "/VelmClientServ.ini";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
    std::fclose(f);
    int line = 0;
    std::string cur;
    for (size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            if (line == index) {
                out = cur;
                return true;
            }
            ++line;
            cur.clear();
        } else {
            cur += all[i];
        }
    }
    out.clear();
    return true;  // the file exists, the line does not: empty answer
}

}  // namespace

extern "C" const char* vmq(int32_t question) {
    std::string line;
    if (question == 6) {
        answer = readLine(0, line) ? line : "nil";
        return answer.c_str();
    }
    if (question == 1) {
        if (!readLine(1, line)) return nullptr;
        static const char* hex = "0123456789ABCDEF";
        answer.clear();
        for (unsigned char c : line) {
            answer += hex[c >> 4];
            answer += hex[c & 15];
        }
        return answer.c_str();
    }
    return nullptr;
}
