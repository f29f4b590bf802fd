// Text of funcs.h, registry.cpp and stats.txt, and the compare-then-write of every output.
#include "output.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace recomp {

// The hle_ declarations go inside namespace kiln and the function symbols outside it. A function
// with a non-empty hle also gets an orig_ declaration next to its own. stats.hooks is a std::set,
// so hook declarations come out sorted and each appears once.
std::string funcs_header_text(const Program& program, const Stats& stats) {
    std::string out = kGeneratedHeader;
    out += "#pragma once\n#include <kiln/guest.h>\n\nnamespace kiln {\n";
    for (const std::string& hook : stats.hooks) out += "void hle_" + hook + "(Cpu& c, GuestFn orig);\n";
    out += "}  // namespace kiln\n\n";
    for (const Module& m : program.modules) {
        for (const Function& f : m.functions) {
            std::string sym = symbol_for(m, f);
            out += "void " + sym + "(kiln::Cpu& c);\n";
            if (!f.hle.empty()) out += "void orig_" + sym + "(kiln::Cpu& c);\n";
        }
    }
    return out;
}

// Each module that has functions yields one FuncEntry table and one flat table of code range
// pairs. Its ModuleEntry row is collected in rows and emitted after the anonymous namespace
// closes. Modules without functions are skipped and not counted.
std::string registry_text(const Program& program) {
    std::string out = kGeneratedHeader;
    out += "#include \"funcs.h\"\n#include <kiln/registry.h>\n\nnamespace {\n";
    std::string rows;
    size_t count = 0;
    for (const Module& m : program.modules) {
        if (m.functions.empty()) continue;
        out += "const kiln::FuncEntry kFuncs_" + m.name + "[] = {\n";
        for (const Function& f : m.functions)
            out += "    {" + hex32(f.addr) + ", " + (f.thumb ? "1" : "0") + ", &" + symbol_for(m, f) + "},\n";
        auto ranges = m.code_ranges();
        // An empty initialiser list would declare a zero-length array.
        out += "};\nconst uint32_t kCode_" + m.name + (ranges.empty() ? "[1] = {" : "[] = {");
        for (size_t i = 0; i < ranges.size(); ++i) {
            // Six pairs per line: index 0, 6, 12… starts a new indented line, and the others
            // follow after a space. Eight ranges give lines of 6 and 2 pairs.
            out += i % 6 == 0 ? "\n    " : " ";
            out += hex32(ranges[i].first) + ", " + hex32(ranges[i].second) + ",";
        }
        out += "\n};\n";
        // Row fields are the name, base, image size, function table and its count, then the range
        // table and its count of pairs.
        rows += "    {\"" + m.name + "\", " + hex32(m.base) + ", " + hex32(uint32_t(m.image.size())) +
                ", kFuncs_" + m.name + ", " + std::to_string(m.functions.size()) + ", kCode_" + m.name +
                ", " + std::to_string(ranges.size()) + "},\n";
        ++count;
    }
    out += "}  // namespace\n\nconst kiln::ModuleEntry kiln::kRecompModules[";
    // With no counted modules the array is declared [1] for the same zero-length reason as the
    // range tables, while the count still says 0.
    out += count ? "] = {\n" : "1] = {\n";
    out += rows;
    out += "};\nconst uint32_t kiln::kRecompModuleCount = " + std::to_string(count) + ";\n";
    return out;
}

std::string stats_text(const Stats& stats) {
    std::string out = "functions " + std::to_string(stats.functions) + "\ninstructions " +
                      std::to_string(stats.instructions) + "\nunhandled " +
                      std::to_string(stats.unhandled) + "\nhle " + std::to_string(stats.hooks.size()) + "\n";
    // reasons is a std::map, so reason lines come out in key order.
    for (const auto& [reason, n] : stats.reasons) out += "  " + std::to_string(n) + "  " + reason + "\n";
    return out;
}

// A file whose bytes already equal text is left alone, so an unchanged output keeps its
// modification time.
void write_if_changed(const std::filesystem::path& path, const std::string& text) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            in.seekg(0, std::ios::end);
            // The sizes are compared first so that a file of a different length is rewritten
            // without reading it.
            if (in && size_t(in.tellg()) == text.size()) {
                in.seekg(0);
                std::string old(text.size(), '\0');
                // A short read or any differing byte falls through to the rewrite.
                if (in.read(old.data(), std::streamsize(old.size())) && old == text) return;
            }
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), std::streamsize(text.size()));
    if (out) out.close();
    // A failure to open, write or close throws, naming the path as UTF-8 bytes.
    if (!out) {
        std::u8string name = path.u8string();
        throw std::runtime_error("cannot write " + std::string(name.begin(), name.end()));
    }
}

}  // namespace recomp
