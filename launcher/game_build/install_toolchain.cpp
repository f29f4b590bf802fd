// Making sure the compiler toolchain is installed: download once, check, unpack.
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "disk_check.h"
#include "download.h"
#include "job.h"
#include "kiln/links.h"
#include "kiln/files.h"
#include "kiln/hash.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/small_file.h"
#include "paths.h"
#include "process.h"
#include "readiness.h"
#include "text_files.h"
#include "toolchain_source.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// curl and tar take narrow arguments: they run in the installation folder and are given
// names relative to it, which are plain ASCII whatever the folder is called.
constexpr const char* kArchive = "toolchain/download.zip";
constexpr const char* kScratch = "toolchain/.unpacking";

// Decimal like strtoull with base 10 (saturating at the largest value), but a sign is not a
// number here.
uint64_t parse_size(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(text[i] - '0');
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    return value;
}

// The compiler is unpacked below toolchain/: its folder is one name there, not a path that
// leads elsewhere. An empty dir keeps the driver directly below toolchain/.
bool plain_folder_name(const std::string& dir) {
    if (dir.find_first_of("/\\:") != std::string::npos) return false;
    return dir.empty() || dir.find_first_not_of(". ") != std::string::npos;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(kiln::fs_path(path), ec)) && !ec;
}

bool is_folder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::status(kiln::fs_path(path), ec));
}

// A local archive, in the installation or named by a file:// address, is copied by the
// launcher: nothing is downloaded, and no word of the connection fits.
bool local_source(const ToolchainSource& source) {
    return source.kind == ToolchainSource::InInstallation || source.kind == ToolchainSource::LocalFile;
}

// What to do without the download, on the last line of the message: a console shows the
// message's first paragraph, so no line in between is empty.
std::string offline_hint(const std::string& url, const std::string& zip) {
    return kiln::tr("Without internet, download ", "Sem internet, baixe ") + url +
           kiln::tr(" and put the file at ", " e coloque o arquivo em ") + kiln::shown_path(zip) + ".";
}

// curl's lines without empty ones, the last ending as a sentence, so that the advice after it
// reads apart on a console that joins the lines.
std::string curl_text(const std::string& output) {
    std::string filled;
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) filled += line + "\n";
        start = end + 1;
    }
    std::string text = first_lines(filled, 3);
    if (text.size() >= 2 && std::string(".!?").find(text[text.size() - 2]) == std::string::npos)
        text.insert(text.size() - 1, ".");
    return text;
}

std::string download_failed(const std::string& output, const std::string& url, const std::string& zip) {
    return kiln::tr("Could not download the compiler:\n", "Não foi possível baixar o compilador:\n") +
           curl_text(output) + kiln::tr("Check the connection. ", "Confira a conexão. ") + offline_hint(url, zip);
}

// A file on this computer needs no word on the connection: where it is missing, or why it
// could not be copied, and where the archive may be put instead.
std::string local_failed(const std::string& output, const std::string& path, const std::string& zip) {
    if (!exists(path))
        return kiln::tr("The compiler archive is missing: there is no file at ",
                        "Falta o arquivo do compilador: não há arquivo em ") +
               kiln::shown_path(path) + kiln::tr(". Put the archive there, or at ", ". Coloque o arquivo lá, ou em ") +
               kiln::shown_path(zip) + ".";
    return kiln::tr("Could not copy the compiler archive ", "Não foi possível copiar o arquivo do compilador ") +
           kiln::shown_path(path) + ":\n" + curl_text(output) +
           kiln::tr("Put the compiler archive at ", "Coloque o arquivo do compilador em ") + kiln::shown_path(zip) + ".";
}

// Where a local archive cannot be copied from, what stands there says why: the file is named,
// and where the archive may be put.
std::string local_refused(const LocalArchive& archive, const std::string& path, uint64_t size,
                          const std::string& zip) {
    const std::string where = kiln::tr(" Put the compiler archive there, or at ", " Coloque o arquivo do compilador lá, ou em ") +
                              kiln::shown_path(zip) + ".";
    if (archive.kind == LocalArchive::NotAFile && is_folder(path))
        return kiln::shown_path(path) +
               kiln::tr(" is a folder, not the compiler archive.", " é uma pasta, não o arquivo do compilador.") + where;
    if (archive.kind == LocalArchive::NotAFile) return kiln::not_a_file_error(kiln::shown_path(path)) + where;
    if (size == 0) return kiln::changed_error(kiln::shown_path(path)) + where;  // it grew while it was copied
    return kiln::shown_path(path) + kiln::tr(" is larger than the ", " tem mais que os ") + std::to_string(size) +
           kiln::tr(" bytes of sdk/toolchain.txt.", " bytes do sdk/toolchain.txt.") + where;
}

// A file on this computer whose digest differs was never downloaded: another try gives the same.
std::string local_mismatch(const std::string& path, const std::string& zip) {
    return kiln::shown_path(path) + kiln::tr(" is not the expected compiler archive (different SHA-256). Put the right "
                                        "archive there, or at ",
                                        " não é o arquivo do compilador esperado (SHA-256 diferente). Coloque o "
                                        "arquivo certo lá, ou em ") +
           kiln::shown_path(zip) + ".";
}

// What stands at the archive's own name and is kept there: a folder that holds something.
// (An empty one, a link or a file is replaced by the new archive.)
bool folder_with_files(const std::string& path) {
    std::error_code ec;
    const fs::path name = kiln::fs_path(path);
    return fs::is_directory(fs::symlink_status(name, ec)) && !fs::is_empty(name, ec);
}

bool download(Job& job, const ToolchainSource& source, const std::string& url, uint64_t size, const std::string& zip) {
    // a local archive is copied here: curl reads no relative address, and takes narrow
    // arguments, which a folder named outside the system's code page does not fit
    const bool copy = local_source(source);
    // looked at before anything is read or room is asked for: its own length counts, not the
    // size the SDK gives, and what is no file (a pipe, a device, a folder) is never opened for long
    LocalArchive local = copy ? open_archive(source.path, size) : LocalArchive{};
    const uint64_t expected = copy && local.kind == LocalArchive::Open ? local.size : size;
    job.set_step((copy ? kiln::tr("Copying the compiler (", "Copiando o compilador (")
                       : kiln::tr("Downloading the compiler (", "Baixando o compilador (")) +
                     format_bytes(expected) + kiln::tr(", only the first time)", ", só na primeira vez)"),
                 0);
    if (copy && (local.kind == LocalArchive::NotAFile || local.kind == LocalArchive::TooLarge)) {
        kiln::log_printf("[prepare] %s: %s\n", kiln::shown_path(source.path).c_str(),
                         local.kind == LocalArchive::NotAFile ? "not a regular file" : "larger than its size");
        job.error = local_refused(local, source.path, size, zip);
        return false;
    }
    if (source.kind == ToolchainSource::Refused) {
        kiln::log_printf("[prepare] sdk/toolchain.txt: url=%s leaves the installation folder\n", url.c_str());
        job.error = kiln::tr("The compiler's address in sdk/toolchain.txt (url=", "O endereço do compilador no sdk/toolchain.txt (url=") +
                    url +
                    kiln::tr(") names no file inside the installation folder.",
                             ") não indica um arquivo dentro da pasta de instalação.");
        return false;
    }
    if (url.empty() || url[0] == '-') {
        std::string output = "curl: no usable url in sdk/toolchain.txt";
        kiln::log_printf("[prepare] download failed (%d): %s\n", -1, kiln::without_final_breaks(output).c_str());
        job.error = download_failed(output, url, zip);
        return false;
    }
    std::vector<std::string> args = {system_tool("curl"), "-L", "--fail", "--silent", "--show-error"};
    if (const std::string missing = copy ? "" : missing_tool(args[0]); !missing.empty()) {
        kiln::log_printf("[prepare] download failed: %s is missing\n", args[0].c_str());
        // the way round a missing tool needs no word on the connection
        job.error = missing + "\n" + kiln::tr("Download ", "Baixe ") + url +
                    kiln::tr(" in a browser and put the file at ", " pelo navegador e coloque o arquivo em ") +
                    kiln::shown_path(zip) + ".";
        return false;
    }
    for (std::string& arg : download_limit_args(size)) args.push_back(std::move(arg));
    if (size > 0) {
        args.push_back("--max-filesize");
        args.push_back(std::to_string(size));
    }
    for (const char* arg : {"-o", kArchive, "--", url.c_str()}) args.push_back(arg);
    // the archive, and the compiler unpacked from it, a few times its size; a size beyond any
    // disk is no real archive's, and left for the download to refuse
    if (expected < (uint64_t(1) << 48) && !room_for(job, 4 * expected)) {
        close_archive(local);
        return false;
    }
    if (expected == 0) job.space_needed = uint64_t(64) << 20;  // what a failure is measured against

    std::string output;
    const auto progress = [&](uint64_t now) {
        if (expected > 0) job.set_progress(double(now) / double(expected));
    };
    const auto stop = [&job] { return job.cancel.load(); };
    int code = -1;
    if (copy && local.kind != LocalArchive::Open) {
        output = (local.kind == LocalArchive::Missing ? "no file at " : "cannot read ") + kiln::shown_path(source.path);
    } else if (copy) {
        code = copy_archive(local, zip, size, progress, stop, output);
        if (code == kTooLarge) {
            kiln::log_printf("[prepare] %s: larger than its size while it was copied\n", kiln::shown_path(source.path).c_str());
            job.error = local_refused(LocalArchive{LocalArchive::TooLarge}, source.path, size, zip);
            return false;
        }
    } else {
        code = run_download(args, paths().base, kArchive, progress, output,
                            [&](int attempt, int attempts, const std::string& reason) {
                                job.add_log(retry_text(attempt, attempts, reason));
                            },
                            stop);
    }
    if (code == kStopped) {
        kiln::log_printf("[prepare] download stopped\n");
        return false;  // the job says it was canceled
    }
    // curl enforces the size only when the server announces it
    std::error_code ec;
    if (code == 0 && size > 0 && fs::file_size(kiln::fs_path(zip), ec) > size && !ec) {
        code = -1;
        output = "the download is larger than the " + std::to_string(size) + " bytes of sdk/toolchain.txt";
        fs::remove(kiln::fs_path(zip), ec);
    }
    if (code != 0) {
        kiln::log_printf("[prepare] %s failed (%d): %s\n", copy ? "copy" : "download", code,
                         kiln::without_final_breaks(output).c_str());
        job.error = copy ? local_failed(output, source.path, zip) : download_failed(output, url, zip);
        job.disk_full = says_disk_full(output);
        if (explain_full_disk(job)) fs::remove(kiln::fs_path(zip), ec);  // half an archive holds space
        return false;
    }
    return true;
}

// Unpacks into a scratch folder first, so a half-unpacked compiler never counts as installed.
bool unpack(Job& job, const Toolchain& spec) {
    job.set_step(kiln::tr("Installing the compiler", "Instalando o compilador"), -1);
    const std::string root = paths().base + "toolchain/";
    const std::string scratch = paths().base + kScratch;
    std::error_code ec;
    kiln::remove_tree(kiln::fs_path(scratch), ec);
    fs::create_directories(kiln::fs_path(scratch), ec);
    const std::string tar = system_tool("tar");
    if (const std::string missing = missing_tool(tar); !missing.empty()) {
        kiln::log_printf("[prepare] tar failed: %s is missing\n", tar.c_str());
        job.error = kiln::tr("Could not extract the compiler.\n", "Não foi possível extrair o compilador.\n") + missing;
        kiln::remove_tree(kiln::fs_path(scratch), ec);
        return false;
    }
    std::error_code size_ec;
    const uintmax_t archive = fs::file_size(kiln::fs_path(paths().base + kArchive), size_ec);
    if (!size_ec && !room_for(job, 3 * uint64_t(archive))) {
        kiln::remove_tree(kiln::fs_path(scratch), ec);
        return false;
    }
    std::string output;
    int code = run_process({tar, "-xf", kArchive, "-C", std::string(kScratch) + "/", "--exclude",
                            "*/armv7-w64-mingw32/*", "--exclude", "*/i686-w64-mingw32/*", "--exclude",
                            "*/aarch64-w64-mingw32/*"},
                           output, paths().base, [&job] { return job.cancel.load(); });
    if (code == kStopped) {
        kiln::log_printf("[prepare] unpacking stopped\n");
        kiln::remove_tree(kiln::fs_path(scratch), ec);
        return false;
    }
    const std::string driver = spec.cxx.substr(root.size());  // dir + "/bin/..." below toolchain/
    if (code != 0 || !exists(scratch + "/" + driver)) {
        kiln::log_printf("[prepare] tar failed (%d): %s\n", code, kiln::without_final_breaks(output).c_str());
        job.disk_full = says_disk_full(output);
        job.error = kiln::tr("Could not extract the compiler.\n", "Não foi possível extrair o compilador.\n") +
                    first_lines(output, 3);
        kiln::remove_tree(kiln::fs_path(scratch), ec);
        return false;
    }
    // Move every unpacked top-level entry into place, replacing a broken earlier one.
    bool moved = true;
    for (const fs::directory_entry& entry : fs::directory_iterator(kiln::fs_path(scratch), ec)) {
        fs::path target = kiln::fs_path(root) / entry.path().filename();
        std::error_code step;
        kiln::remove_tree(target, step);
        fs::rename(entry.path(), target, step);
        if (step) moved = false;
    }
    kiln::remove_tree(kiln::fs_path(scratch), ec);
    if (!moved || !exists(spec.cxx)) {
        job.error = kiln::tr("Could not write to ", "Não foi possível gravar em ") + kiln::shown_path(root) + ".";
        return false;
    }
    return true;
}

}  // namespace

bool ensure_toolchain(Job& job) {
    Toolchain spec = toolchain_spec();
    if (!plain_folder_name(spec.dir)) {
        kiln::log_printf("[prepare] sdk/toolchain.txt: dir=%s is not a folder name\n", spec.dir.c_str());
        job.error = kiln::tr("The compiler folder in sdk/toolchain.txt (dir=", "A pasta do compilador no sdk/toolchain.txt (dir=") +
                    spec.dir +
                    kiln::tr(") is not a plain folder name.", ") não é um nome simples de pasta.");
        return false;
    }
    if (exists(spec.cxx)) return true;

    const std::string base = paths().base;
    const std::string text = read_text(base + "sdk/toolchain.txt");
    const std::string url = value_of(text, "url");
    const std::string sha = value_of(text, "sha256");
    const uint64_t size = parse_size(value_of(text, "size"));
    const std::string zip = base + kArchive;
    std::error_code ec;
    fs::create_directories(kiln::fs_path(base + "toolchain/"), ec);
    if (folder_with_files(zip)) {
        kiln::log_printf("[prepare] %s: a folder stands at the archive's name\n", kiln::shown_path(zip).c_str());
        job.error = kiln::tr("There is a folder at ", "Há uma pasta em ") + kiln::shown_path(zip) +
                    kiln::tr(", where the compiler archive goes. Move it away and try again.",
                             ", onde fica o arquivo do compilador. Tire-a de lá e tente de novo.");
        return false;
    }

    if (kiln::sha256_file(zip) != sha) {
        const ToolchainSource source = toolchain_source(url, base);
        const bool local = local_source(source);
        if (!download(job, source, url, size, zip) || job.cancel) return false;
        job.set_step(local ? kiln::tr("Checking the compiler archive", "Conferindo o arquivo do compilador")
                           : kiln::tr("Checking the download", "Conferindo o download"),
                     -1);
        if (kiln::sha256_file(zip) != sha) {
            job.error = local ? local_mismatch(source.path, zip)
                              : kiln::tr("The downloaded compiler is corrupted (different SHA-256). Try again.",
                                         "O compilador baixado está corrompido (SHA-256 diferente). Tente de novo.");
            fs::remove(kiln::fs_path(zip), ec);
            return false;
        }
    }
    if (job.cancel || !unpack(job, spec)) return false;
    fs::remove(kiln::fs_path(zip), ec);
    return true;
}

}  // namespace launcher
