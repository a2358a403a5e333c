// Makes the ".ico" files from the pixel-art sources in data/icons/.
//
//   mkicons <output folder> <source.txt>...
//
// A source holds, line by line:
//   # a comment
//   legend <char> <palette index>       one character of the pictures (global)
//   icon <Name>                         followed by the picture, one row per line,
//                                       one character per pixel, ended by a blank line
//   icon <Name> = <Other> [a:b]... [mirror] [flip]
//                                       a copy of an icon drawn before, with
//                                       character a painted as b, mirrored left to
//                                       right and/or flipped top to bottom
// Every icon the firmware names must be made, and only those; the output is
// the same for the same sources.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disp/icon.h"

namespace {

// The rows hold legend characters, not palette indexes; they are translated only when the file is
// written. That lets a copy be repainted by character.
struct Picture {
    std::vector<std::string> rows;
    std::string origin;  // file:line, for messages
};

// Holds the state shared by all sources of a run. main() fills wanted first, then calls read() for
// each source, and calls write() only if nothing failed. Legend and icons carry over from one
// source to the next, so the order of the sources on the command line matters.
struct Maker {
    std::map<char, int> legend;
    std::map<std::string, Picture> icons;
    std::vector<std::string> order;
    std::set<std::string> wanted;
    // Stays set once an error was reported. Reading goes on after it, so one run can show several
    // mistakes.
    bool failed = false;

    void fail(const std::string& where, const std::string& what)
    {
        std::cerr << where << ": " << what << "\n";
        failed = true;
    }

    // Turns a line of blanks into an empty one, which ends a picture, and removes the carriage
    // return that would otherwise count as a pixel.
    static std::string trim_end(std::string s)
    {
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
        return s;
    }

    // Both drawn and copied icons enter through here, so whatever is in icons has at least one
    // row, equal widths, an allowed size and only legend characters. write() depends on that. The
    // legend must already hold the characters when the picture ends; a later legend line comes too
    // late.
    void add(const std::string& name, Picture pic)
    {
        if (wanted.count(name) == 0) return fail(pic.origin, "no icon of the firmware is named " + name);
        if (icons.count(name) != 0) return fail(pic.origin, name + " is drawn twice");
        if (pic.rows.empty()) return fail(pic.origin, name + " has no rows");
        const std::size_t width = pic.rows.front().size();
        for (const std::string& row : pic.rows) {
            if (row.size() != width) return fail(pic.origin, name + ": rows of different widths");
            for (char c : row)
                if (legend.count(c) == 0) return fail(pic.origin, name + ": character '" + c + "' not in the legend");
        }
        if (width > ICON_MAX_WIDTH || pic.rows.size() > ICON_MAX_HEIGHT)
            return fail(pic.origin, name + " is larger than the screen");
        icons.emplace(name, std::move(pic));
        order.push_back(name);
    }

    // Expects the stream to stand just behind the "=". The changes work on a copy of the rows, so
    // the base icon stays as drawn, and they are applied from left to right: with "a:b b:a" the
    // row "ab" becomes "bb" and then "aa", not "ba".
    Picture derive(const std::string& where, std::istringstream& words)
    {
        std::string base;
        words >> base;
        Picture pic;
        pic.origin = where;
        const auto it = icons.find(base);
        if (it == icons.end()) {
            fail(where, "copy of " + base + ", which is not drawn before");
            // The picture has no rows here, so add() refuses it as well.
            return pic;
        }
        pic.rows = it->second.rows;
        std::string op;
        while (words >> op) {
            if (op == "mirror") {
                for (std::string& row : pic.rows) row = std::string(row.rbegin(), row.rend());
            } else if (op == "flip") {
                pic.rows = std::vector<std::string>(pic.rows.rbegin(), pic.rows.rend());
            } else if (op.size() == 3 && op[1] == ':') {
                for (std::string& row : pic.rows)
                    for (char& c : row)
                        if (c == op[0]) c = op[2];
            } else {
                fail(where, "unknown change " + op);
            }
        }
        return pic;
    }

    void read(const std::string& path)
    {
        std::ifstream in(path);
        if (!in) return fail(path, "cannot be read");
        std::string line, name;
        Picture pic;
        int lineNo = 0;
        // Hands over the open picture, if there is one, and resets both variables. An empty name
        // means that no picture is open.
        const auto finish = [&] {
            if (!name.empty()) add(name, std::move(pic));
            name.clear();
            pic = Picture{};
        };
        while (std::getline(in, line)) {
            ++lineNo;
            line = trim_end(line);
            const std::string where = path + ":" + std::to_string(lineNo);
            // Inside a picture this comes before the comment test, so a row may start with "#".
            // Only an empty line or one starting with "icon " or "legend " ends the picture.
            if (!name.empty() && !line.empty() && line.rfind("icon ", 0) != 0 && line.rfind("legend ", 0) != 0) {
                pic.rows.push_back(line);
                continue;
            }
            // Must run before the line is interpreted: a copy may then refer to the picture
            // directly above it, even without a blank line between them.
            finish();
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string keyword;
            words >> keyword;
            if (keyword == "legend") {
                std::string ch;
                int index = -1;
                words >> ch >> index;
                // 255 is the limit because write() stores each pixel as one byte.
                if (ch.size() != 1 || index < 0 || index > 255) fail(where, "a legend is one character and 0..255");
                else if (legend.count(ch[0]) != 0) fail(where, "'" + ch + "' is in the legend already");
                else legend[ch[0]] = index;
            } else if (keyword == "icon") {
                std::string iconName, eq;
                words >> iconName >> eq;
                if (eq == "=") {
                    // A copy is complete on its own line. name stays empty, so the lines below it
                    // are not taken as rows.
                    add(iconName, derive(where, words));
                } else {
                    // Setting the name opens the picture; the lines that follow are collected
                    // until finish().
                    name = iconName;
                    pic.origin = where;
                }
            } else {
                fail(where, "expected legend, icon or a comment");
            }
        }
        // The last picture of a source may end with the file instead of a blank line.
        finish();
    }

    // The file is the width and the height as 32-bit numbers, low byte first, then one palette
    // index per pixel, row by row from the top. A width of 16 is stored as 10 00 00 00 in hex, and
    // a 16 by 8 icon takes 8 + 128 = 136 bytes.
    bool write(const std::string& folder, const std::string& name)
    {
        const Picture& pic = icons.at(name);
        const auto width = static_cast<std::uint32_t>(pic.rows.front().size());
        const auto height = static_cast<std::uint32_t>(pic.rows.size());
        std::string data;
        for (std::uint32_t v : {width, height})
            for (int k = 0; k < 4; ++k) data += static_cast<char>((v >> (8 * k)) & 0xFF);
        for (const std::string& row : pic.rows)
            for (char c : row) data += static_cast<char>(legend.at(c));
        const std::string path = folder + "/" + name + ".ico";
        // Binary mode matters, since an index of 10 would be expanded to two bytes in text mode on
        // Windows.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out) {
            fail(path, "cannot be written");
            return false;
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: mkicons <output folder> <source.txt>...\n";
        return 2;
    }
    Maker maker;
    std::error_code ec;
    // An error is not reported at this point; if the folder cannot be used, opening the first icon
    // file in it fails.
    std::filesystem::create_directories(argv[1], ec);
    // "icon/Name.ico" -> "Name"
    for (int id = 1; id < ICON_COUNT; ++id) {
        std::string file = m_apucIconFiles[static_cast<std::size_t>(id)];
        // Cuts 5 characters in front and 4 behind: "icon/Name.ico" has 13, so 13 - 9 = 4
        // characters from position 5 give "Name".
        maker.wanted.insert(file.substr(5, file.size() - 9));
    }
    for (int i = 2; i < argc; ++i) maker.read(argv[i]);
    // Possible only after all sources are read, since any of them may draw the icon.
    for (const std::string& name : maker.wanted)
        if (maker.icons.count(name) == 0) maker.fail("mkicons", name + " is not drawn");
    // No icon is written unless all sources were accepted and the set is complete.
    if (maker.failed) return 1;
    for (const std::string& name : maker.order)
        if (!maker.write(argv[1], name)) return 1;
    return 0;
}
