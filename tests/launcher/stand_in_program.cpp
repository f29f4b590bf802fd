// A stand-in for the programs the launcher runs (dsd, armlift, the compiler, the game, the
// launcher itself): the test
// copies it to the program's place and writes the script it follows beside the copy, as the
// copy's file name + ".script". Built for the platform under test, so the same script drives it
// on Linux and under wine.
//
// One command per line, its words separated by tabs; in a word \n, \t and \\ are a line feed, a
// tab and a backslash, and these are replaced:
//   $1..$9 an argument ("" past the last)   $# the number of arguments   $* the arguments joined by spaces
//   $cwd the working folder   $here the folder of this program   $out the argument after -o
//   $rsp the argument that begins with @, without it   $pid this process's id   $$ a dollar sign
// Commands (TEXT is the rest of the line, written exactly):
//   print TEXT, eprint TEXT       to standard output, standard error
//   write FILE TEXT, append FILE TEXT
//   mkdir DIR..., touch FILE..., copy FROM TO, cat FILE
//   sleep MS, hold FILE (waits while FILE exists, two minutes at most), exit CODE,
//   exit-from FILE (ends with the number FILE holds)
//   if-args-contain TEXT COMMAND..., if-set WORD COMMAND..., if-exists FILE COMMAND...
//                                     the command only when it holds
// A script that cannot be read, or a command that fails, ends the program with 100.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_args;

std::string all_arguments() {
    std::string out;
    for (size_t i = 0; i < g_args.size(); ++i) out += (i ? " " : "") + g_args[i];
    return out;
}

std::string variable(const std::string& name) {
    if (name == "cwd") return test_support::utf8(fs::current_path());
    if (name == "pid") return std::to_string(test_support::process_id());
    if (name == "here") return test_support::utf8(test_support::program_path().parent_path());
    if (name == "out") {
        for (size_t i = 0; i + 1 < g_args.size(); ++i)
            if (g_args[i] == "-o") return g_args[i + 1];
        return "";
    }
    if (name == "rsp") {
        for (const std::string& a : g_args)
            if (a.size() > 1 && a[0] == '@') return a.substr(1);
        return "";
    }
    return "$" + name;
}

std::string expand(const std::string& word) {
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c == '\\' && i + 1 < word.size()) {
            char e = word[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else if (c == '$' && i + 1 < word.size()) {
            char e = word[i + 1];
            if (e >= '1' && e <= '9') {
                size_t n = size_t(e - '1');
                out += n < g_args.size() ? g_args[n] : "";
                ++i;
            } else if (e == '#') {
                out += std::to_string(g_args.size());
                ++i;
            } else if (e == '*') {
                out += all_arguments();
                ++i;
            } else if (e == '$') {
                out += '$';
                ++i;
            } else {
                size_t end = i + 1;
                while (end < word.size() && word[end] >= 'a' && word[end] <= 'z') ++end;
                out += variable(word.substr(i + 1, end - i - 1));
                i = end - 1;
            }
        } else {
            out += c;
        }
    }
    return out;
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "stand-in: %s\n", why.c_str());
    std::exit(100);
}

fs::path path_of(const std::string& word) { return test_support::path_from_utf8(word); }

std::string rest(const std::vector<std::string>& words, size_t from) {
    std::string out;
    for (size_t i = from; i < words.size(); ++i) out += (i > from ? "\t" : "") + words[i];
    return out;
}

void put(const std::string& file, const std::string& text, std::ios::openmode mode) {
    std::ofstream out(path_of(file), std::ios::binary | mode);
    out << text;
    if (!out.flush()) fail("cannot write " + file);
}

// Runs one command whose words are already expanded.
void run(const std::vector<std::string>& w) {
    const std::string& c = w[0];
    auto need = [&](size_t n) {
        if (w.size() < n + 1) fail(c + " needs " + std::to_string(n) + " words");
    };
    if (c == "print" || c == "eprint") {
        std::string text = rest(w, 1);
        std::fwrite(text.data(), 1, text.size(), c == "print" ? stdout : stderr);
        std::fflush(c == "print" ? stdout : stderr);
    } else if (c == "write") {
        need(1);
        put(w[1], rest(w, 2), std::ios::trunc);
    } else if (c == "append") {  // the compile slots' stand-ins append to one record at once
        need(1);
        if (!test_support::append_whole(path_of(w[1]), rest(w, 2))) fail("cannot append to " + w[1]);
    } else if (c == "mkdir") {
        for (size_t i = 1; i < w.size(); ++i) {
            std::error_code ec;
            fs::create_directories(path_of(w[i]), ec);
            if (!fs::is_directory(path_of(w[i]))) fail("cannot make " + w[i]);
        }
    } else if (c == "touch") {
        for (size_t i = 1; i < w.size(); ++i) put(w[i], "", std::ios::app);
    } else if (c == "copy") {
        need(2);
        std::ifstream in(path_of(w[1]), std::ios::binary);
        if (!in) fail("cannot read " + w[1]);
        std::stringstream text;
        text << in.rdbuf();
        put(w[2], text.str(), std::ios::trunc);
    } else if (c == "cat") {
        need(1);
        std::ifstream in(path_of(w[1]), std::ios::binary);
        if (!in) fail("cannot read " + w[1]);
        std::stringstream text;
        text << in.rdbuf();
        std::string all = text.str();
        std::fwrite(all.data(), 1, all.size(), stdout);
        std::fflush(stdout);
    } else if (c == "sleep") {
        need(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(w[1].c_str())));
    } else if (c == "hold") {
        need(1);
        std::error_code ec;
        for (int i = 0; i < 6000 && fs::exists(path_of(w[1]), ec); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else if (c == "exit" || c == "exit-from") {
        need(1);
        std::string code = w[1];
        if (c == "exit-from") {
            std::ifstream in(path_of(w[1]), std::ios::binary);
            if (!in || !std::getline(in, code)) fail("cannot read " + w[1]);
        }
        std::fflush(stdout);
        std::exit(std::atoi(code.c_str()));
    } else if (c == "if-args-contain" || c == "if-set" || c == "if-exists") {
        need(2);
        std::error_code ec;
        bool holds = c == "if-set"      ? !w[1].empty()
                     : c == "if-exists" ? fs::exists(path_of(w[1]), ec)
                                        : all_arguments().find(w[1]) != std::string::npos;
        if (holds) run(std::vector<std::string>(w.begin() + 2, w.end()));
    } else {
        fail("unknown command " + c);
    }
}

}  // namespace

int main(int argc, char** argv) {
    test_support::binary_stdio();
    g_args = test_support::arguments(argc, argv);
    fs::path script = test_support::program_path();
    script += ".script";
    std::ifstream in(script, std::ios::binary);
    if (!in) fail("no script " + test_support::utf8(script));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> words;
        std::istringstream split(line);
        for (std::string word; std::getline(split, word, '\t');) words.push_back(expand(word));
        run(words);
    }
    return 0;
}
