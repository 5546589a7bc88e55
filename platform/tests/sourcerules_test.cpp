// Rules over the program's sources that one place in the code cannot hold:
//  - every message and line is formatted in one pass: no ".arg(...)"
//    follows another, since a text put in by the first (a name, a path, a
//    message) may hold "%1" that the second would fill (".arg(a, b)" with
//    QString::number for numbers instead);
//  - whether two paths are one file is decided in one home
//    (platform/samefile.cpp): no other code compares paths through Qt's
//    canonical paths or QFileInfo equality.
// Production code only: the libraries' files outside tests, test support,
// bench and fuzz.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kLibraries{"engine",    "platform", "memdata", "controls", "widgets",
                                          "toolbars",  "report",   "data",    "print",    "resources",
                                          "app"};

// Past the end of a literal that starts at `at` ('"' or '\''), raw strings included.
size_t skipLiteral(const std::string &s, size_t at)
{
    if (s[at] == '"' && at > 0 && s[at - 1] == 'R') {
        const size_t open = s.find('(', at);
        const std::string close = ")" + s.substr(at + 1, open - at - 1) + "\"";
        const size_t end = s.find(close, open);
        return end == std::string::npos ? s.size() : end + close.size();
    }
    const char quote = s[at];
    size_t i = at + 1;
    while (i < s.size() && s[i] != quote) i += s[i] == '\\' ? 2 : 1;
    return std::min(i + 1, s.size());
}

// Past the parenthesis that closes the one before `at`.
size_t skipArguments(const std::string &s, size_t at)
{
    int depth = 1;
    size_t i = at;
    while (i < s.size() && depth > 0) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            i = skipLiteral(s, i);
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')') --depth;
        ++i;
    }
    return i;
}

// The text with comments and literals blanked out (their lines kept).
std::string codeOnly(const std::string &s)
{
    std::string out = s;
    size_t i = 0;
    while (i < s.size()) {
        if (s.compare(i, 2, "//") == 0) {
            const size_t end = s.find('\n', i);
            for (size_t k = i; k < (end == std::string::npos ? s.size() : end); ++k) out[k] = ' ';
            i = end == std::string::npos ? s.size() : end;
        } else if (s.compare(i, 2, "/*") == 0) {
            const size_t end = std::min(s.find("*/", i + 2), s.size() - 2) + 2;
            for (size_t k = i; k < end; ++k)
                if (out[k] != '\n') out[k] = ' ';
            i = end;
        } else if (s[i] == '"' || (s[i] == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1]))))) {
            const size_t end = skipLiteral(s, i);
            for (size_t k = i + 1; k + 1 < end; ++k)
                if (out[k] != '\n') out[k] = ' ';
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}

int lineOf(const std::string &s, size_t at) { return 1 + int(std::count(s.begin(), s.begin() + long(at), '\n')); }

// Lines of `code` where one ".arg(" call follows another.
std::vector<int> chainedArgs(const std::string &code)
{
    std::vector<int> out;
    size_t at = 0;
    while ((at = code.find(".arg(", at)) != std::string::npos) {
        size_t next = skipArguments(code, at + 5);
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next]))) ++next;
        if (code.compare(next, 5, ".arg(") == 0) out.push_back(lineOf(code, at));
        at = next;
    }
    return out;
}

// Lines of `code` that decide by themselves whether two paths are one file:
// Qt's canonical paths, or QFileInfo objects or absolute paths compared.
std::vector<int> pathComparisons(const std::string &code)
{
    static const std::regex re(R"(\.canonical(File)?Path\s*\(|absoluteFilePath\s*\(\s*\)\s*[!=]=)");
    std::vector<int> out;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back(lineOf(code, size_t(it->position())));
    size_t at = 0;
    while ((at = code.find("QFileInfo(", at)) != std::string::npos) {
        size_t next = skipArguments(code, at + 10);
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next]))) ++next;
        if (code.compare(next, 2, "==") == 0 || code.compare(next, 2, "!=") == 0) out.push_back(lineOf(code, at));
        at += 10;
    }
    return out;
}

struct Found
{
    std::string chains, comparisons;
};

Found scan(const fs::path &root)
{
    Found f;
    for (const std::string &lib : kLibraries) {
        for (const auto &entry : fs::recursive_directory_iterator(root / lib)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            const std::string rel = fs::relative(entry.path(), root).generic_string();
            if (rel.find("/tests/") != std::string::npos || rel.find("/testsupport/") != std::string::npos) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string code = codeOnly(text.str());
            for (int line : chainedArgs(code)) f.chains += rel + ":" + std::to_string(line) + "\n";
            if (rel == "platform/samefile.cpp") continue;
            for (int line : pathComparisons(code)) f.comparisons += rel + ":" + std::to_string(line) + "\n";
        }
    }
    return f;
}

TEST(SourceRules, TheChecksFindWhatTheyAreFor)
{
    const struct { const char *code; size_t chains; } chains[] = {
        {R"x(QStringLiteral("%1 %2").arg(name).arg(n);)x", 1},
        {"QStringLiteral(\"%1 %2\")\n    .arg(name)\n    .arg(QString::number(n));", 1},
        {R"x(QStringLiteral("%1 %2").arg(name, QString::number(n));)x", 0},
        {R"x(a.arg(f(x, g(y))) + b.arg(c);)x", 0},
        {R"x(a.arg(")").arg(b);)x", 1},
        {R"x(s = ".arg(x).arg(y)"; // .arg(x).arg(y))x", 0},
    };
    for (const auto &c : chains) EXPECT_EQ(chainedArgs(codeOnly(c.code)).size(), c.chains) << c.code;
    const struct { const char *code; size_t found; } paths[] = {
        {"QFileInfo(a).canonicalFilePath() == b", 1},
        {"if (QFileInfo(t.FullPath()) != QFileInfo(work)) {", 1},
        {"if (fi.absoluteFilePath() == other)", 1},
        {"QDir(d).canonicalPath()", 1},
        {"SameFile(a, b); TableStore::canonicalPath(p);", 0},
        {"// compare QFileInfo(a) == QFileInfo(b)", 0},
        {R"x(if (QFileInfo(h).suffix().compare(QLatin1String("kdx")) != 0))x", 0},
        {"if (!QFileInfo(p).isFile() || f.size() != n)", 0},
    };
    for (const auto &c : paths) EXPECT_EQ(pathComparisons(codeOnly(c.code)).size(), c.found) << c.code;
}

TEST(SourceRules, EveryTextIsFormattedInOnePass)
{
    EXPECT_EQ(scan(KV_SOURCE_DIR).chains, "") << "chained .arg() calls: one .arg(a, b, ...) with QString::number";
}

TEST(SourceRules, WhetherTwoPathsAreOneFileIsDecidedInOneHome)
{
    EXPECT_EQ(scan(KV_SOURCE_DIR).comparisons, "") << "use SameFile or CanonicalPath (platform/samefile.h)";
}

} // namespace
