// The settings file: the table of its keys, its text both ways, and its safe reading and
// replacing on disk.
#include "app/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "app/CommandLine.h"
#include "keyboard/ChordTable.h"
#include "keyboard/Instruments.h"
#include "platform/kernel/OutputFile.h"

using namespace tonlark;

namespace {

// Compares whole texts with letter case ignored, so "Chord" matches "chord" but "chords" does not.
// The lengths are compared first, which keeps a[i] within a through the loop.
bool SameWords(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    // tolower is defined only for EOF and the values of unsigned char, so both bytes are cast; a
    // byte from 0x80 up could otherwise be negative.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A whole number of at most three digits, within low to high.
bool ReadNumber(const std::string& text, int32_t low, int32_t high, int32_t& out) {
    // The digit test refuses signs, blanks and points. The length limit keeps stoi within 999, so
    // it cannot throw or overflow; it also refuses "0064", while "064" reads as 64.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int32_t n = std::stoi(text);
    if (n < low || n > high) return false;
    // Set only once every test has passed, so a refused text leaves out as it was.
    out = n;
    return true;
}

// A port name: any text on one line (it is matched inside the ports' names).
bool ReadName(const std::string& text, std::string& out) {
    // Bytes from 0x80 up pass, so a UTF-8 name is kept as it is. Empty text passes too and means
    // no port.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    out = text;
    return true;
}

// One row a key: its name, what its value must be (for the warning), how the value is read
// onto the settings (false: not such a value) and how it is written.
struct SettingRow {
    // Matched without regard to case when read, and written exactly as spelt here.
    const char* key;
    const char* what;
    // Plain function pointers are enough because the lambdas in Table capture nothing; that also
    // lets the table be constexpr.
    bool (*read)(const std::string& value, OrganSettings& s);
    std::string (*write)(const OrganSettings& s);
};

const char* const OctaveNames[] = {"C2", "C3", "C4"};
// Takes any number: it is clamped to 36 to 60 and rounded down to a C. 47 gives 11 / 12 = 0, "C2";
// 48 gives "C3"; 100 is clamped to 60 and gives "C4".
const char* OctaveName(int32_t base) { return OctaveNames[(std::clamp(base, 36, 60) - 36) / 12]; }

// FormatSettings, ParseSettings and SettingKeys all walk this table, so a new row is enough to
// write, read and list a key. The two functions of a row must agree on the words they use, or a
// saved value is refused at the next start. In the read functions "return s.x = i, true" stores
// the value, then returns true.
constexpr SettingRow Table[] = {
    {"instrument", "an instrument of the Instruments menu",
     [](const std::string& v, OrganSettings& s) {
         // The file holds the instrument's name, not its row, so a saved choice survives a change
         // in the order of the menu.
         for (int32_t i = 0; i < InstrumentCommandCount; ++i)
             if (SameWords(v, InstrumentCommands[i].text)) return s.instrument = i, true;
         return false;
     },
     [](const OrganSettings& s) {
         // The clamp keeps the index inside the array whatever the settings hold: -1 is written as
         // the first instrument's name.
         return std::string(InstrumentCommands[std::clamp(s.instrument, 0, InstrumentCommandCount - 1)].text);
     }},
    {"mode", "'single' or 'chord'",
     [](const std::string& v, OrganSettings& s) {
         if (SameWords(v, "single")) return s.mode = KeyboardMode::SingleNote, true;
         if (SameWords(v, "chord")) return s.mode = KeyboardMode::ChordMode, true;
         return false;
     },
     [](const OrganSettings& s) {
         return std::string(s.mode == KeyboardMode::ChordMode ? "chord" : "single");
     }},
    {"chord", "a chord type of the Chord list",
     [](const std::string& v, OrganSettings& s) {
         for (int32_t i = 0; i < ChordTypeCount; ++i)
             if (SameWords(v, ChordName(i))) return s.chordType = i, true;
         return false;
     },
     [](const OrganSettings& s) {
         return std::string(ChordName(std::clamp(s.chordType, 0, ChordTypeCount - 1)));
     }},
    {"inversion", "'Root', '1st' or '2nd'",
     [](const std::string& v, OrganSettings& s) {
         for (int32_t i = 0; i < InversionCount; ++i)
             if (SameWords(v, Inversion[i])) return s.inversion = i, true;
         return false;
     },
     [](const OrganSettings& s) {
         return std::string(Inversion[std::clamp(s.inversion, 0, InversionCount - 1)]);
     }},
    {"octave", "'C2', 'C3' or 'C4' (the C that Z plays)",
     [](const std::string& v, OrganSettings& s) {
         for (int32_t i = 0; i < 3; ++i)
             if (SameWords(v, OctaveNames[i])) return s.octave = 36 + 12 * i, true;
         return false;
     },
     [](const OrganSettings& s) { return std::string(OctaveName(s.octave)); }},
    {"velocity", "a whole number from 10 to 127",
     [](const std::string& v, OrganSettings& s) { return ReadNumber(v, 10, 127, s.velocity); },
     [](const OrganSettings& s) { return std::to_string(s.velocity); }},
    {"polyphony", "a whole number of voices from 8 to 64, or 'default'",
     [](const std::string& v, OrganSettings& s) {
         // The word is stored as 0 and 0 is written back as the word, so a saved file keeps
         // following the program's default instead of fixing today's number.
         if (SameWords(v, "default")) return s.polyphony = 0, true;
         return ReadNumber(v, MinPolyphony, MaxPolyphony, s.polyphony);
     },
     [](const OrganSettings& s) {
         return s.polyphony > 0 ? std::to_string(s.polyphony) : std::string("default");
     }},
    {"latency", "a whole number of milliseconds from 5 to 100, or 'default'",
     [](const std::string& v, OrganSettings& s) {
         if (SameWords(v, "default")) return s.latencyMs = 0, true;
         return ReadNumber(v, MinLatencyMs, MaxLatencyMs, s.latencyMs);
     },
     [](const OrganSettings& s) {
         return s.latencyMs > 0 ? std::to_string(s.latencyMs) : std::string("default");
     }},
    {"scale", "'fit' or a whole number from 1 to 12",
     [](const std::string& v, OrganSettings& s) {
         // The numbers start at 1, so "0" in the file is refused; only the word gives the stored
         // 0.
         if (SameWords(v, "fit")) return s.scale = 0, true;
         return ReadNumber(v, 1, MaxWindowScale, s.scale);
     },
     [](const OrganSettings& s) { return s.scale > 0 ? std::to_string(s.scale) : std::string("fit"); }},
    {"midi-in", "a port's name on one line (empty: none)",
     [](const std::string& v, OrganSettings& s) { return ReadName(v, s.midiIn); },
     [](const OrganSettings& s) { return s.midiIn; }},
    {"midi-out", "a port's name on one line (empty: none)",
     [](const std::string& v, OrganSettings& s) { return ReadName(v, s.midiOut); },
     [](const OrganSettings& s) { return s.midiOut; }},
};

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone ends here; substr would throw if it were given npos as its start.
    if (first == std::string::npos) return "";
    // A last non-blank exists because a first one does. For " ab " first is 1 and last is 2, so
    // two characters are taken.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A piece of the file in a warning: control and non-ASCII bytes as \xHH, cut short.
std::string Shown(const std::string& text) {
    std::string out = "'";
    // The limit counts bytes of the input, not of the output, where one byte can become four
    // characters.
    for (size_t i = 0; i < text.size() && i < 80; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            // High half first, then low: byte 0xE9 gives hex[14] and hex[9], written as \xE9.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + (text.size() > 80 ? "...'" : "'");
}

// One write may take only part of the text, so the loop goes on from the first byte not yet taken.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure, or the loop could spin without progress. errno need not
        // be set then.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<std::string> SettingKeys() {
    std::vector<std::string> keys;
    for (const SettingRow& row : Table) keys.push_back(row.key);
    return keys;
}

std::string FormatSettings(const OrganSettings& settings) {
    std::string text = "# Tonlark-EO's settings, kept when the organ closes: one 'key = value' a line.\n";
    for (const SettingRow& row : Table) {
        std::string value = row.write(settings);
        // A value that would break its line (a port's name from the command line) is not kept.
        if (std::any_of(value.begin(), value.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
            value.clear();
        // A cleared value still gets its line, as in "midi-in = ", which reads back as no port.
        text += std::string(row.key) + " = " + value + "\n";
    }
    return text;
}

// Lines are applied in order onto the values passed in, so a key given twice keeps its last valid
// value.
void ParseSettings(const std::string& text, OrganSettings& settings, std::vector<std::string>& warnings) {
    size_t start = 0;
    // The count goes up in the loop header, so blank, comment and skipped lines are counted and
    // the warnings give the file's real line numbers.
    for (int line = 1; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; start then becomes size + 1 and the loop ends.
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(start, end - start);
        // Moved on before any continue below, which would otherwise read the same line forever.
        start = end + 1;
        // Trim takes off only blanks and tabs, so the carriage return of a CRLF file must go here;
        // ReadName would refuse a name that ends in one.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string content = Trim(raw);
        // A # counts only at the start: "scale = 2 # big" has the value "2 # big", which is
        // refused.
        if (content.empty() || content[0] == '#') continue;
        const std::string where = "line " + std::to_string(line) + ": ";
        // The first = splits the line, so a port name may contain more of them: "midi-in = a=b"
        // gives "a=b".
        const size_t equals = content.find('=');
        if (equals == std::string::npos) {
            warnings.push_back(where + Shown(content) + " is not 'key = value'; skipped");
            continue;
        }
        const std::string key = Trim(content.substr(0, equals));
        const std::string value = Trim(content.substr(equals + 1));
        const SettingRow* row = nullptr;
        for (const SettingRow& r : Table)
            if (SameWords(key, r.key)) row = &r;
        if (!row) {
            std::string known;
            for (const SettingRow& r : Table) known += (known.empty() ? "" : ", ") + std::string(r.key);
            warnings.push_back(where + "unknown key " + Shown(key) + " (the keys: " + known + "); skipped");
            continue;
        }
        // The row reads onto a copy, so a refused value cannot leave settings half changed.
        OrganSettings changed = settings;
        if (!row->read(value, changed)) {
            warnings.push_back(where + Shown(value) + " is not " + row->what + " for '" + row->key +
                               "'; skipped");
            continue;
        }
        settings = changed;
    }
}

namespace {

// The settings file's text from fd, if it is a plain file of the user's and not too large:
// what is wrong with it otherwise ("" when nothing is).
std::string ReadSettingsFile(int fd, std::string& text) {
    struct stat info {};
    std::string problem;
    // The checks ask about the open descriptor, not the path, so the file checked is the file
    // read.
    if (fstat(fd, &info) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        problem = "it is not a plain file";
    } else if (info.st_uid != geteuid()) {
        problem = "it belongs to another user";
    } else if (info.st_size > MaxSettingsBytes) {
        problem = "it is larger than " + std::to_string(MaxSettingsBytes) + " bytes";
    }
    if (problem.empty()) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = std::strerror(errno);
                break;
            }
            if (n == 0) break;
            text.append(buffer, static_cast<size_t>(n));
            // Counted again while reading, since the file can grow after fstat. The limit itself
            // is allowed, and text never exceeds it by more than one buffer.
            if (static_cast<int64_t>(text.size()) > MaxSettingsBytes) {
                problem = "it is larger than " + std::to_string(MaxSettingsBytes) + " bytes";
                break;
            }
        }
    }
    return problem;
}

}  // namespace

bool LoadSettings(const std::string& folder, OrganSettings& settings, std::vector<std::string>& warnings) {
    const std::string path = folder + "/" + SettingsFileName;
    std::string why;
    bool madePrivate = false;
    const int dir = plat::OpenPrivateFolder(folder, why, madePrivate);
    if (dir < 0) {
        if (why.empty()) return false;  // no folder, so no file
        warnings.push_back("the settings folder '" + folder + "' " + why + "; the settings are not read");
        return true;
    }
    // No link is followed, and nothing that is not a plain file of the user's is read (a
    // FIFO is opened without waiting for a writer).
    const int fd = openat(dir, SettingsFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Kept before close, which may change errno.
    const int openError = errno;
    close(dir);
    if (fd < 0) {
        if (openError == ENOENT) return false;
        warnings.push_back(
            "cannot read '" + path + "' (" +
            (openError == ELOOP ? std::string("it is a symbolic link") : std::strerror(openError)) +
            "); the settings are not read");
        return true;
    }
    std::string text;
    const std::string problem = ReadSettingsFile(fd, text);
    close(fd);
    if (!problem.empty()) {
        warnings.push_back("cannot read '" + path + "' (" + problem + "); the settings are not read");
        return true;
    }
    // Gathered apart so that the path goes only before this file's lines, not before warnings the
    // caller already had.
    std::vector<std::string> lines;
    ParseSettings(text, settings, lines);
    for (const std::string& line : lines) warnings.push_back(path + ": " + line);
    return true;
}

bool SaveSettings(const std::string& folder, const OrganSettings& settings, std::string& why) {
    bool madePrivate = false;
    const int dir = plat::OpenPrivateFolder(folder, why, madePrivate);
    if (dir < 0) {
        // An empty reason means the folder does not exist; it is filled in so that this failure
        // also has something to show.
        if (why.empty()) why = "there is no folder '" + folder + "'";
        return false;
    }
    // The new text goes into a file of its own beside the old one, which it then replaces
    // in one step. A leftover of an earlier run is taken away first; the new file is made
    // afresh, never through a link.
    const std::string temporary = std::string(SettingsFileName) + ".new";
    // The result is not checked: usually there is nothing to remove, and a leftover that stays
    // makes the O_EXCL open below fail.
    unlinkat(dir, temporary.c_str(), 0);
    const int fd = openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = "cannot make '" + folder + "/" + temporary + "': " + std::strerror(errno);
        close(dir);
        return false;
    }
    bool written = WriteAll(fd, FormatSettings(settings));
    // errno is taken at once after each failing step, before later calls can change it.
    int error = written ? 0 : errno;
    // The text must reach the disk before the rename, or a crash could leave the settings name on
    // an empty or partial file.
    if (written && fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    // close runs in either case, but its error counts only if nothing failed earlier, so the first
    // cause is reported.
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && renameat(dir, temporary.c_str(), dir, SettingsFileName) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        // Only the new file is removed; the old settings file is still in place.
        unlinkat(dir, temporary.c_str(), 0);
        why = "cannot write '" + folder + "/" + SettingsFileName + "': " + std::strerror(error ? error : EIO);
        close(dir);
        return false;
    }
    // The result does not change the answer, because the new file already has its name.
    fsync(dir);  // the rename itself reaches the disk
    close(dir);
    return true;
}
