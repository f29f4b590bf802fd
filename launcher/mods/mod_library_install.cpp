// Installing a mod into mods/ and moving the enabled list to the newest copies.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "kiln/links.h"
#include "kiln/errors.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/mod_package.h"
#include "kiln/names.h"
#include "kiln/small_file.h"
#include "mod_copy.h"
#include "mod_library.h"
#include "mod_library_replace.h"
#include "mods_lock.h"
#include "paths.h"

namespace launcher::mods {

namespace {

namespace fs = std::filesystem;

void fail(const std::string& text) { set_status(text, true); }

// Last path component, ignoring trailing separators ("Kits/" names Kits, not "").
std::string last_component(const std::string& path) {
    fs::path p = kiln::fs_path(path);
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return kiln::utf8_string(p.filename());
}

// The components of path below root, or nothing when path is not root or inside it. Both are
// resolved first, so links and "..", and a folder that does not exist yet, compare as they lead.
bool relative_inside(const fs::path& path, const fs::path& root, std::vector<fs::path>& below) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    fs::path r = fs::weakly_canonical(root, ec);
    if (ec) return false;
    auto pi = p.begin(), ri = r.begin();
    for (; ri != r.end(); ++ri, ++pi) {
        if (ri->empty()) continue;  // the trailing separator of a folder path
        if (pi == p.end() || !kiln::same_entry_name(kiln::utf8_string(*pi), kiln::utf8_string(*ri))) return false;
    }
    below.clear();
    for (; pi != p.end(); ++pi)
        if (!pi->empty()) below.push_back(*pi);
    return true;
}

// A folder mod is copied as the mod reader sees it: the files it lists, links only when they
// lead to a file inside the folder, and no empty folders.
void copy_package(const kiln::ModPackage& package, const fs::path& work, std::error_code& ec) {
    fs::create_directories(work, ec);
    for (const kiln::ModPackage::Entry& e : package.entries) {
        if (ec) return;
        fs::path to = work / kiln::fs_path(e.name);
        fs::create_directories(to.parent_path(), ec);
        if (!ec) copy_in_pieces(kiln::fs_path(e.path), to, ec);
    }
}

// Whether the source no longer has the sizes it was checked with (or a view of it read zeros).
bool source_changed(const kiln::ModPackage& package, const std::string& path) {
    if (!package.intact()) return true;
    if (package.data) return kiln::size_changed(path, package.size);
    for (const kiln::ModPackage::Entry& e : package.entries)
        if (kiln::size_changed(e.path, e.size)) return true;
    return false;
}

// Nothing of a mod that was copied in part may stay behind.
void stopped(const fs::path& work) {
    std::error_code ignored;
    kiln::remove_tree(work, ignored);
    set_stopped(kiln::tr("the mod was not installed and its partial copy was removed",
                         "o mod não foi instalado e a cópia parcial foi apagada"));
}

// A read-only medium or a folder the user may not write to: the fault is the folder's, not
// the mod's.
bool cannot_write(const std::error_code& ec) {
    return ec == std::errc::read_only_file_system || ec == std::errc::permission_denied ||
           ec == std::errc::operation_not_permitted;
}

}  // namespace

void install(const std::string& path) {
    std::string name = last_component(path);
    set_status(kiln::tr("Adding ", "Adicionando ") + name + "...", false);

    // a pipe or a device could block the copy, or never end
    if (kiln::special_file(path)) return fail(kiln::not_a_file_error(name));
    fs::path source = kiln::fs_path(path);
    std::error_code ec;
    bool folder = fs::is_directory(source, ec);
    if (!folder && !is_zip_name(name)) return fail(kiln::tr("A mod is a folder or a .zip.", "Um mod é uma pasta ou um .zip."));

    const fs::path dir = kiln::fs_path(mods_dir());
    std::vector<fs::path> below;
    // Copying a folder that holds mods/ would copy into itself without end.
    if (folder && relative_inside(dir, source, below))
        return fail(name + kiln::tr(" holds the mods folder itself: choose the mod's own folder.",
                                    " contém a própria pasta mods: escolha a pasta do mod."));
    // A source inside mods/ is an installed mod (or lies in one): it must never count as an
    // older copy to delete.
    std::string holder;
    if (relative_inside(source, dir, below) && !below.empty()) {
        holder = kiln::utf8_string(below.front());
        if (below.size() == 1)
            return set_status(holder + kiln::tr(" is already in the mods folder.", " já está na pasta mods."), false);
    }

    std::string error;
    kiln::ModPackage package;
    if (!package.open(path, error)) return fail(name + ": " + error);
    if (!package.find("mod.ini"))
        return fail(name + kiln::tr(" is not a mod: it has no mod.ini (see docs/modding/MODS.md).",
                                    " não é um mod: falta o mod.ini (veja docs/modding/MODS.pt-BR.md)."));
    if (std::string oversized = oversized_text(package); !oversized.empty()) return fail(name + ": " + oversized + ".");

    name = folder ? folder_name(name) : folder_name(kiln::utf8_string(kiln::fs_path(name).stem())) + ".zip";
    // Where the system sees another spelling of this name, the installed copy keeps that
    // spelling, so the enabled list still names it.
    for (const std::string& other : mod_names())
        if (other != name && kiln::same_entry_name(other, name)) name = other;
    const fs::path dest = dir / kiln::fs_path(name);
    const fs::path work = dir / ".copiando";

    if (fs::equivalent(source, dest, ec))
        return set_status(name + kiln::tr(" is already in the mods folder.", " já está na pasta mods."), false);

    // A fresh installation has no mods/ yet: where it cannot be made, that is what fails.
    ec.clear();
    fs::create_directories(dir, ec);
    if (ec && cannot_write(ec))
        return fail(kiln::tr("This folder cannot be written: ", "Não é possível gravar nesta pasta: ") + paths().base +
                    " (" + kiln::error_text(ec) + "). " +
                    kiln::tr("The mod was not installed. Move the launcher's whole folder to one you can write to (for "
                             "example in Documents) and start it from there.",
                             "O mod não foi instalado. Mova a pasta inteira do launcher para uma em que você possa "
                             "gravar (por exemplo em Documentos) e abra-o de lá."));
    // another run's copy is never ours to empty or to rename
    ModsLock lock;
    if (std::string refused = take_mods_lock(lock); !refused.empty()) return fail(refused);
    ec.clear();
    if (folder)
        copy_package(package, work, ec);
    else
        copy_in_pieces(source, work, ec);
    if (ec == std::errc::operation_canceled || (!ec && stop_requested())) return stopped(work);

    // A source that shrank or grew while it was read was checked on other bytes and its copy is
    // not what was checked; a copy that failed meanwhile failed for that (the system says EIO).
    if (source_changed(package, path)) {
        std::error_code ignored;
        kiln::remove_tree(work, ignored);
        return fail(kiln::changed_error(name));
    }
    std::error_code probe;
    bool existed = fs::symlink_status(dest, probe).type() != fs::file_type::not_found && !probe;
    if (!ec) replace_entry(work, dest, dir / ".copiando-old", ec);
    if (ec) {
        std::error_code ignored;
        kiln::remove_tree(work, ignored);
        return fail(kiln::tr("Could not copy the mod to the mods folder: ",
                             "Não foi possível copiar o mod para a pasta mods: ") +
                    kiln::error_text(ec));
    }

    ModEntry added = read_mod(name);
    std::vector<std::string> superseded;
    for (const std::string& other : mod_names()) {
        if (kiln::same_entry_name(other, name) || (!holder.empty() && kiln::same_entry_name(other, holder))) continue;
        ModEntry old = read_mod(other);
        if (old.name == added.name && !newer_version(old.version, added.version)) superseded.push_back(other);
    }
    {
        std::lock_guard<std::mutex> lock(g_worker.mutex);
        for (const std::string& old : superseded) g_worker.replaced.emplace_back(old, name);
    }

    // Links the folder walk did not take are named, so a missing file is no surprise.
    std::string links;
    for (const std::string& file : package.left_out) links += (links.empty() ? "" : ", ") + file;
    if (!links.empty())
        links = kiln::tr(" Links left out: ", " Links deixados de fora: ") + links + ".";

    if (!existed && superseded.empty())
        return set_status(kiln::tr("Mod added: ", "Mod adicionado: ") + name +
                              kiln::tr(" (copied to the mods folder; the original was not changed). Turn it on in the list.",
                                       " (copiado para a pasta mods; o original não foi alterado). Ligue-o na lista.") +
                              links,
                          false);
    std::string text = kiln::tr("Mod updated: ", "Mod atualizado: ") + name;
    if (!added.version.empty()) text += kiln::tr(" (version ", " (versão ") + added.version + ")";
    if (!superseded.empty()) {
        std::string names;
        for (const std::string& old : superseded) names += (names.empty() ? "" : ", ") + old;
        text += "; " + names +
                kiln::tr(" was deleted from the mods folder and the new one takes its place",
                         " foi apagado da pasta mods e o novo fica no lugar dele");
    }
    set_status(text + kiln::tr(". The original was not changed.", ". O original não foi alterado.") + links, false);
}

std::vector<std::string> update_enabled(std::vector<std::string> enabled,
                                        const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [old_file, new_file] : pairs) {
        auto at = std::find_if(enabled.begin(), enabled.end(),
                               [&](const std::string& item) { return kiln::same_entry_name(item, old_file); });
        if (at != enabled.end()) {
            if (has_name(enabled, new_file))
                enabled.erase(at);
            else
                *at = new_file;
        }
        std::error_code ignored;
        kiln::remove_tree(kiln::fs_path(mods_dir() + old_file), ignored);
    }

    std::vector<ModEntry> mods;
    for (const std::string& file : mod_names()) mods.push_back(read_mod(file));
    for (std::string& item : enabled) {
        auto choice = std::find_if(mods.begin(), mods.end(),
                                   [&](const ModEntry& m) { return kiln::same_entry_name(m.file, item); });
        if (choice == mods.end()) continue;
        for (auto candidate = mods.begin(); candidate != mods.end(); ++candidate)
            if (candidate->name == choice->name && candidate->file != choice->file &&
                newer_version(candidate->version, choice->version) && !has_name(enabled, candidate->file))
                choice = candidate;
        item = choice->file;
    }
    return enabled;
}

}  // namespace launcher::mods
