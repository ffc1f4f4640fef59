// The profile file. An update copies the profile to its backup, splits every line of it into
// its keyword and first value (lines of any length, each split on its own so the lines and
// their tokens never fall out of step), and writes the kept lines and the new entry to a
// temporary file beside the profile that is renamed over it only when complete.
#include "plot/data/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "plot/data/table_writer.h"
#include "plot/kernel/trace.h"
#include "plot/shell/messages.h"
#include "plot/shell/startup.h"

namespace {

bool separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// The next token of a line as the reader takes it: blanks, tabs and commas separate; a quoted
// text runs to its closing quote, and quoted pieces joined by '+' make one token; ';' begins a
// comment. False when the line holds no more tokens.
bool next_token(std::string_view line, size_t* at, std::string* token) {
    size_t i = *at;
    while (i < line.size() && separator(line[i])) ++i;
    token->clear();
    if (i >= line.size() || line[i] == ';') return false;
    if (line[i] == '"' || line[i] == '\'') {
        for (;;) {
            const char q = line[i];
            const size_t close = line.find(q, i + 1);
            const size_t end = close == std::string_view::npos ? line.size() : close;
            token->append(line.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? end : end + 1;
            if (i + 1 < line.size() && line[i] == '+' && (line[i + 1] == '"' || line[i + 1] == '\'')) ++i;
            else break;
        }
    } else {
        const size_t start = i;
        while (i < line.size() && !separator(line[i])) ++i;
        token->assign(line.substr(start, i - start));
    }
    *at = i;
    return true;
}

bool same_keyword(const std::string& head, const char* keyword) {
    if (head.size() < 2 || head[0] != '/' || head[1] != '/') return false;
    const std::string_view k(keyword);
    if (head.size() - 2 != k.size()) return false;
    for (size_t i = 0; i < k.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(head[i + 2])) != std::tolower(static_cast<unsigned char>(k[i])))
            return false;
    return true;
}

bool is_blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// One value: plain when it begins with "+" and holds no blank, else quoted so that it reads
// back whole; line breaks become blanks (an entry is one line).
std::string value_text(const char* value) {
    std::string v = value;
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    if (!v.empty() && v[0] == '+' && v.find(' ') == std::string::npos) return v;
    return tbl_quote(v.c_str());
}

std::string entry_text(const char* keyword, const char* first, const char* second) {
    char head[96];
    std::snprintf(head, sizeof head, "//%-11s ", keyword);
    std::string t = head;
    for (const char* v : {first, second})
        if (v) t += value_text(v) + "  ";
    return t;
}

bool read_lines(const std::string& path, std::vector<std::string>* lines) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string text;
    char piece[512];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) text.append(piece, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(std::move(line));
        start = end + 1;
    }
    return ok;
}

// Where the profile's bytes are: a link stays a link and its file is replaced.
std::string resolve_target(const std::string& path) {
    char real[PATH_MAX];
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), real)) return real;
    return path;
}

// Writes the lines to a temporary file beside the target and renames it over the target.
bool write_beside(const std::string& path, const std::vector<std::string>& lines) {
    const std::string target = resolve_target(path);
    const size_t slash = target.rfind('/');
    std::string pattern = target.substr(0, slash + 1) + ".profile.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(name.data());
        return false;
    }
    bool ok = true;
    for (const std::string& line : lines) ok = ok && std::fprintf(f, "%s\n", line.c_str()) >= 0;
    ok = std::fflush(f) == 0 && ok && ::fsync(fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(name.data(), target.c_str()) == 0;
    if (!ok) ::unlink(name.data());
    return ok;
}

bool fail(const std::string& path) {
    char text[APP_PATH_MAX + 80];
    std::snprintf(text, sizeof text, "The profile <%s> could not be updated; it is unchanged.", path.c_str());
    trace_printf("%s\n", text);
    msg_box(text);
    return false;
}

}  // namespace

std::string profile_backup_path(const std::string& profile) {
    const size_t slash = profile.rfind('/');
    const size_t dot = profile.rfind('.');
    const bool has_dot = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (has_dot ? profile.substr(0, dot) : profile) + ".bak";
}

bool profile_copy_file(const char* source, const char* destination) {
    FILE* in = std::fopen(source, "rb");
    if (!in) return false;
    FILE* out = std::fopen(destination, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    bool ok = true;
    char block[512];
    size_t n;
    while (ok && (n = std::fread(block, 1, sizeof block, in)) > 0) ok = std::fwrite(block, 1, n, out) == n;
    ok = ok && !std::ferror(in);
    std::fclose(in);
    return std::fclose(out) == 0 && ok;
}

void profile_write_entry(FILE* file, const char* keyword, const char* first, const char* second, int with_line_end) {
    std::fputs(entry_text(keyword, first, second).c_str(), file);
    if (with_line_end) std::fputc('\n', file);
}

bool profile_update_entry(const char* keyword, const char* first, const char* second, int mode) {
    const std::string& path = app_profile_path;
    if (path.empty() || !keyword || !keyword[0]) return false;
    if (::access(path.c_str(), F_OK) != 0) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fputc('\n', f) == EOF) {
            if (f) std::fclose(f);
            return fail(path);
        }
        if (std::fclose(f) != 0) return fail(path);
    }
    const std::string backup = profile_backup_path(path);
    std::vector<std::string> lines;
    if (!profile_copy_file(path.c_str(), backup.c_str()) || !read_lines(backup, &lines)) return fail(path);

    std::vector<std::string> kept;
    bool previous_is_keyword = false, placed = mode != PROFILE_ADD;
    for (const std::string& line : lines) {
        size_t at = 0;
        std::string head, value;
        next_token(line, &at, &head);
        const bool is_keyword = same_keyword(head, keyword);
        if (is_keyword && mode == PROFILE_DELETE && first && first[0] && next_token(line, &at, &value) &&
            value == first)
            continue;  // dropped (the group goes on around it)
        if (!placed && previous_is_keyword && !is_keyword) {
            kept.push_back(entry_text(keyword, first, second));  // ends the keyword's group
            placed = true;
        }
        previous_is_keyword = is_keyword;
        kept.push_back(line);
    }
    while (!kept.empty() && is_blank(kept.back())) kept.pop_back();
    if (!placed) kept.push_back(entry_text(keyword, first, second));
    if (!write_beside(path, kept)) return fail(path);
    return true;
}
