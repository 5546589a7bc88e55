// One home for writing files: every file the program writes goes through the
// save road (platform/savefile), which writes it whole beside its target,
// tells a failure with its reason and leaves the old file. Checked on every
// source of the program: a file opened for writing, a copy, a temporary file,
// or a path handed to a library that writes it, anywhere else is a second
// home. The few places that must write otherwise are named below with why;
// each of them must still be found, so none outlives its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The program's libraries; tests, test support, benchmarks, fuzzing and the
// build's own tools (folders "tools") are not the program.
const std::vector<std::string> kLibraries{"engine", "platform", "memdata", "controls", "widgets", "toolbars",
                                          "report",  "data",     "print",   "resources", "app"};

struct Rule
{
    const char *what;
    const char *word;   // a line without it is not looked at (regexes are slow)
    std::regex re;
};

const std::vector<Rule> &rules()
{
    static const std::vector<Rule> r{
        {"fopen", "fopen", std::regex(R"(\bfopen\s*\()")},
        {"a C++ file stream", "fstream", std::regex(R"(\b(std::)?(ofstream|fstream)\b)")},
        {"QSaveFile", "QSaveFile", std::regex(R"(\bQSaveFile\b)")},
        {"a temporary file", "QTemporaryFile", std::regex(R"(\bQTemporaryFile\b)")},
        {"a temporary file", "temp", std::regex(R"(\bmk[sd]?temps?\w*\s*\()")},
        {"a temporary file", "tmpfile", std::regex(R"(\btmpfile\s*\()")},
        {"open for writing", "O_", std::regex(R"(::open\s*\([^;]*\bO_(WRONLY|RDWR|CREAT|APPEND|TRUNC)\b)")},
        {"creat", "creat(", std::regex(R"(\bcreat\s*\()")},
        {"a file copy", "QFile", std::regex(R"(\bQFile::copy\s*\()")},
        {"a file opened for writing", "QFile", std::regex(R"(\bQFile\s*\([^;]*\)\s*\.open\s*\([^;]*(WriteOnly|ReadWrite|Append|Truncate))")},
        {"a path to a PDF writer", "OutputFileName", std::regex(R"(\bsetOutputFileName\s*\()")},
        {"a path to a PDF writer", "QPdfWriter", std::regex(R"(\bQPdfWriter\s+\w+\s*\(|\bQPdfWriter\s*\()")},
        {"a path to the spreadsheet library", "workbook_new", std::regex(R"(\bworkbook_new\w*\s*\()")},
        {"a path to an image writer", "QImageWriter", std::regex(R"(\bQImageWriter\b)")},
        {"a path to an image writer", ".save(", std::regex(R"(\.save\s*\(\s*[^)&\s])")},
        {"a path to a settings writer", "QSettings", std::regex(R"(\bQSettings\s+\w+\s*\(\s*[^)]|\bQSettings\s*\(\s*[^)])")},
        {"a path to a database", "sqlite3_open", std::regex(R"(\bsqlite3_open\w*\s*\(\s*[^",][^,]*,)")},
        {"a path to a structured-storage writer", "gsf_output_stdio", std::regex(R"(\bgsf_output_stdio_new\w*\s*\()")},
    };
    return r;
}

// Where a file is written otherwise, and why; the text that must be there.
struct Allowed
{
    const char *file;
    const char *text;
    const char *why;
};

const std::vector<Allowed> &allowed()
{
    static const std::vector<Allowed> a{
        {"platform/savefile.cpp", "", "the save road itself"},
        {"platform/db/dbffile.cpp", "f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)",
         "a table's records changed in place in a file the save road wrote whole; failures say why"},
        {"report/output/printer.cpp", "O_WRONLY | O_APPEND",
         "one byte more tried on the save road's temporary file, to learn why a PDF stopped short"},
        {"report/output/printer.cpp", "QTemporaryFile",
         "the job for a print queue, drawn in the temporary folder and handed to the queue, never a user's file"},
        {"report/output/printer.cpp", "out.setOutputFileName(output.Path())",
         "the PDF drawn into the save road's temporary file (or the queue's job file)"},
        {"platform/printing.cpp", "printer.setOutputFileName(pdfFile)",
         "only names the PDF on the printer; printing writes it through the save road"},
        {"controls/instance.cpp", "::mkstemp(probe.data())",
         "an empty probe whether the program's folder takes files, removed at once"},
        {"platform/spreadsheet.cpp", "workbook_new_opt(QFile::encodeName(temp)",
         "the workbook drawn into the save road's temporary file, its scratch files in the road's staging folder"},
        {"controls/layoutstore.cpp", "QSettings settings(QStringLiteral(\"Korvalt\"), IniFileName())",
         "the layout store's registry option: the desktop's own settings store, no file the program names"},
    };
    return a;
}

// The code of a line without its // comment.
std::string code(const std::string &line)
{
    bool inString = false;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) inString = !inString;
        if (!inString && line[i] == '/' && line[i + 1] == '/') return line.substr(0, i);
    }
    return line;
}

struct Hit
{
    std::string file;
    int line;
    std::string what, text;
};

// The QFile objects a source declares: opening one of them for writing is a write.
std::set<std::string> qfileNames(const std::string &source)
{
    std::set<std::string> names;
    if (source.find("QFile") == std::string::npos) return names;
    static const std::regex decl(R"(\bQFile\s+(\w+)\s*[\(\{;])");
    for (auto it = std::sregex_iterator(source.begin(), source.end(), decl); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

std::vector<Hit> hitsIn(const std::string &rel, const std::string &source)
{
    std::vector<Hit> hits;
    const std::set<std::string> files = qfileNames(source);
    std::istringstream in(source);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        const std::string c = code(line);
        for (const Rule &r : rules())
            if (c.find(r.word) != std::string::npos && std::regex_search(c, r.re)) hits.push_back({rel, n, r.what, line});
        if (files.empty()) continue;
        static const std::regex opened(R"(\b(\w+)\s*(\.|->)\s*open\s*\([^;]*(WriteOnly|ReadWrite|Append|Truncate))");
        static const std::regex copied(R"(\b(\w+)\s*(\.|->)\s*copy\s*\()");
        std::smatch m;
        if (c.find("open") != std::string::npos && std::regex_search(c, m, opened) && files.count(m[1])) hits.push_back({rel, n, "a file opened for writing", line});
        if (c.find("copy") != std::string::npos && std::regex_search(c, m, copied) && files.count(m[1])) hits.push_back({rel, n, "a file copy", line});
    }
    return hits;
}

bool isAllowed(const Hit &h, std::map<const Allowed *, int> &used)
{
    for (const Allowed &a : allowed()) {
        if (h.file != a.file || h.text.find(a.text) == std::string::npos) continue;
        ++used[&a];
        return true;
    }
    return false;
}

std::string readAll(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

// The rules find what they are for, and pass what only looks alike.
TEST(OneSaveRoad, TheRulesTellAWriteFromWhatOnlyLooksAlike)
{
    const struct
    {
        const char *source;
        bool write;
    } cases[] = {
        {"QFile f(path);\nf.open(QIODevice::WriteOnly);", true},
        {"QFile out(path);\nif (!out.open(QIODevice::ReadWrite | QIODevice::Truncate)) return;", true},
        {"QFile f(path);\nf.open(QIODevice::ReadOnly);", false},
        {"QBuffer buf;\nbuf.open(QIODevice::WriteOnly);", false},
        {"QFile(path).open(QIODevice::Append);", true},
        {"FILE *f = fopen(name, \"wb\");", true},
        {"std::ofstream out(name);", true},
        {"QSaveFile s(name);", true},
        {"QTemporaryFile t;", true},
        {"int fd = ::mkstemp(buf);", true},
        {"int fd = ::open(p, O_WRONLY | O_CREAT, 0644);", true},
        {"int fd = ::open(p, O_RDONLY);", false},
        {"QFile::copy(a, b);", true},
        {"QFile from(a);\nfrom.copy(b);", true},
        {"const QImage part = glyph.copy(0, 0, w, h);", false},
        {"std::copy(a.begin(), a.end(), b);", false},
        {"printer.setOutputFileName(name);", true},
        {"QPdfWriter w(name);", true},
        {"lxw_workbook *b = workbook_new(name);", true},
        {"image.save(dir + \"/x.png\");", true},
        {"image.save(&buffer, \"PNG\");", false},
        {"p.save();", false},
        {"QSettings s(path, QSettings::IniFormat);", true},
        {"sqlite3_open_v2(\":memory:\", &db, flags, nullptr);", false},
        {"sqlite3_open_v2(path, &db, flags, nullptr);", true},
        {"// QFile::copy(a, b) is not used here", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!hitsIn("x.cpp", c.source).empty(), c.write) << c.source;
}

// Nothing of the program writes a file but through the save road.
TEST(OneSaveRoad, EveryFileOfTheProgramIsWrittenThroughTheSaveRoad)
{
    const fs::path root(KV_SOURCE_DIR);
    std::vector<Hit> found;
    std::map<const Allowed *, int> used;
    int sources = 0;
    for (const std::string &lib : kLibraries) {
        for (const auto &e : fs::recursive_directory_iterator(root / lib)) {
            if (!e.is_regular_file()) continue;
            const std::string ext = e.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string rel = fs::relative(e.path(), root).generic_string();
            if (rel.find("/tests/") != std::string::npos || rel.find("/testsupport/") != std::string::npos
                || rel.find("/tools/") != std::string::npos)
                continue;
            ++sources;
            for (const Hit &h : hitsIn(rel, readAll(e.path())))
                if (!isAllowed(h, used)) found.push_back(h);
        }
    }
    EXPECT_GT(sources, 100) << "the sources were not found under " << root;
    for (const Hit &h : found)
        ADD_FAILURE() << h.file << ":" << h.line << ": " << h.what << " outside the save road: " << h.text;
    for (const Allowed &a : allowed())
        if (std::string(a.text).size() && !used.count(&a))
            ADD_FAILURE() << a.file << " no longer has \"" << a.text << "\" (" << a.why << "): take it off the list";
}
