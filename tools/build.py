#!/usr/bin/env python3
"""Builds the SDK folder and the release package from the project's CMake builds.

    python3 tools/build.py --sdk [DEST]      lays out sdk/ (default DEST: BUILD/sdk)
    python3 tools/build.py --release [DEST]  writes vk3grumhorn-native-<version>-windows.zip and
                                             sha256sums.txt (default DEST: BUILD/release)

Options:
    --build DIR         the CMake build to take the programs from (default: build, or
                        build-win for a Windows build; for --release a Release build in
                        build-release or build-win-release); configured and built when needed
    --windows           cross-build for Windows (cmake/mingw-w64.cmake) instead of this platform
    --manifest FILE     the module-manifest template (default: the demo program's, when the
                        ARM cross compiler made it)
    --toolchain FILE    the compiler description copied as sdk/toolchain.txt, or a compiler archive
                        (.zip with one top folder), described as a file:// download of itself
                        (default on Linux: an archive over the host compiler, next to the SDK)
    --version V         the release's version (default: the launcher's)
    --launcher FILE     the launcher program to package (default: the build's)
    --no-build          use the build folder as it is

The SDK holds what the launcher compiles the game from: the runtime, the toolkit and the core
sources it needs, Dear ImGui with its SDL3 backends, SDL3's headers and import library, the game's
main.cpp and icon, and the tools armlift and dsd, under the names the launcher runs them by.
The release package holds the launcher, the SDK, the achievement definitions with their icons,
the modders' guide (docs/modding), the README and the licences; its programs carry no debug
information.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse
import zipfile

import achievements

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE_TOP = "vk3grumhorn-native"

# The core library's sources that only the launcher uses: checking a dump and writing tkvp.pak
# (known_dumps.cpp is also a build setting of the launcher's).
LAUNCHER_ONLY_CORE = {"known_dumps.cpp", "dump_check.cpp", "pak_writer.cpp", "sha1_file.cpp", "read_pass.h"}
# Dear ImGui's modules the toolkit draws with, and its SDL3 backends.
IMGUI_SOURCES = ["imgui.cpp", "imgui_draw.cpp", "imgui_widgets.cpp", "imgui_tables.cpp",
                 "backends/imgui_impl_sdl3.cpp", "backends/imgui_impl_sdlrenderer3.cpp"]
IMGUI_HEADERS = ["imgui.h", "imconfig.h", "imgui_internal.h", "imstb_rectpack.h", "imstb_textedit.h",
                 "imstb_truetype.h", "backends/imgui_impl_sdl3.h", "backends/imgui_impl_sdlrenderer3.h"]
STB_HEADERS = ["stb_image.h", "stb_image_write.h"]
# What a release never carries: the player's files beside the launcher.
PLAYER_FILES = {"tkvp.ini", "tkvp.pak", "tkvp.exe", "saves", "mods", "screenshots", "logs", "cache",
                "toolchain"}


def fail(message):
    print("error: " + message, file=sys.stderr)
    sys.exit(1)


def say(message):
    print("[build] " + message, flush=True)


def run(args, **kwargs):
    result = subprocess.run(args, **kwargs)
    if result.returncode != 0:
        fail("%s failed with exit code %d" % (" ".join(args), result.returncode))


def cache_value(build, key):
    """A value of the build's CMakeCache.txt, or ""."""
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = re.match(r"^%s:[A-Z]+=(.*)$" % re.escape(key), line.rstrip("\n"))
                if m:
                    return m.group(1)
    except OSError:
        pass
    return ""


def build_system(build):
    """"Windows" or this platform's name, as CMake saw the target of the build."""
    files = os.path.join(build, "CMakeFiles")
    try:
        for entry in sorted(os.listdir(files)):
            path = os.path.join(files, entry, "CMakeSystem.cmake")
            if os.path.isfile(path):
                with open(path, encoding="utf-8") as f:
                    m = re.search(r'set\(CMAKE_SYSTEM_NAME "([^"]*)"\)', f.read())
                if m:
                    return m.group(1)
    except OSError:
        pass
    return ""


def ensure_build(build, windows, no_build, build_type=""):
    if no_build:
        if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
            fail("%s is not a CMake build" % build)
        return
    run(["bash", os.path.join(ROOT, "tools", "setup.sh")] + (["--windows"] if windows else []))
    args = ["cmake", "-S", ROOT, "-B", build, "-G", "Ninja"]
    if build_type:
        args.append("-DCMAKE_BUILD_TYPE=" + build_type)
    if windows and not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
        toolchain = os.path.join(ROOT, "cmake", "mingw-w64.cmake")
        if not os.path.isfile(toolchain):
            fail("no Windows toolchain file (%s) in this source tree" % toolchain)
        args.append("-DCMAKE_TOOLCHAIN_FILE=" + toolchain)
    run(args, stdout=subprocess.DEVNULL)
    jobs = os.environ.get("VK3_BUILD_JOBS", "")
    run(["cmake", "--build", build, "--target", "armlift", "dsd", "vk3-frontend"] + (["-j", jobs] if jobs else []))


def deps_folder(build):
    deps = cache_value(build, "VK3_DEPS")
    return deps or os.environ.get("VK3_CACHE", os.path.expanduser("~/.cache/vk3"))


def program(build, relative, windows):
    """A built program of the build; Windows programs carry .exe, the others may."""
    for name in ([relative + ".exe"] if windows else [relative, relative + ".exe"]):
        path = os.path.join(build, name)
        if os.path.isfile(path):
            return path
    fail("%s is not built in %s" % (relative, build))


def copy(source, dest):
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    shutil.copy2(source, dest)


def platform_sources(folder, windows):
    """The folder's .cpp files without the other platform's twins, sorted."""
    other = "_posix.cpp" if windows else "_windows.cpp"
    return sorted(f for f in os.listdir(folder) if f.endswith(".cpp") and not f.endswith(other))


def headers(folder):
    return sorted(f for f in os.listdir(folder) if f.endswith(".h"))


def sdl3_folder(deps, windows):
    folder = os.path.join(deps, "win", "sdl3") if windows else os.path.join(deps, "sdl3")
    if not os.path.isdir(os.path.join(folder, "include", "SDL3")):
        fail("SDL3 not found in %s: run tools/setup.sh%s" % (folder, " --windows" if windows else ""))
    return folder


def archive_url(archive, sdk):
    """The archive's address: inside the SDK folder, a file: address relative to the installation
    folder (the SDK is its sdk/), which follows the installation when it is copied or moved;
    elsewhere the absolute file:// address."""
    inside = os.path.relpath(os.path.abspath(archive), os.path.abspath(sdk)) if sdk else os.pardir
    if inside == os.pardir or inside.startswith(os.pardir + os.sep) or os.path.isabs(inside):
        return "file://" + archive
    return "file:" + urllib.parse.quote("sdk/" + inside.replace(os.sep, "/"))


def describe_archive(archive, sdk=""):
    """toolchain.txt for a compiler archive, downloaded from where it lies."""
    try:
        with zipfile.ZipFile(archive) as z:
            tops = sorted({name.split("/")[0] for name in z.namelist()})
    except (OSError, zipfile.BadZipFile) as e:
        fail("%s is not a zip archive: %s" % (archive, e))
    if len(tops) != 1 or not tops[0]:
        fail("%s must hold one top folder, not %s" % (archive, ", ".join(tops) or "nothing"))
    return "url=%s\nsha256=%s\nsize=%d\ndir=%s\n" % (archive_url(archive, sdk), sha256_of(archive),
                                                    os.path.getsize(archive), tops[0])


def host_toolchain(folder, sdk):
    """A compiler archive over the host compiler in folder, described as a file download."""
    archive = os.path.join(folder, "tc-host.zip")
    run(["bash", os.path.join(ROOT, "tools", "toolchain", "make_archive.sh"), archive])
    return describe_archive(archive, sdk)


def default_manifest(build):
    """The demo program's template, or one naming the main program alone (no ARM cross compiler)."""
    for folder in [build, os.path.join(ROOT, "build")]:
        demo = os.path.join(folder, "tests", "launcher", "road", "manifest.tsv")
        if os.path.isfile(demo):
            return demo
    return ""


WINDOWS_TOOLCHAIN_NEEDED = ("a Windows SDK needs --toolchain FILE: the description (url, sha256, size, dir) of "
                            "the Windows-hosted clang archive for x86_64-w64-mingw32, or that archive")
MAIN_ONLY_MANIFEST = "module\tmain\t0x02000000\t{modules}/arm9/arm9.bin\n"


def lay_out_sdk(build, dest, manifest, toolchain_file, archive_folder=""):
    windows = build_system(build) == "Windows"
    if windows and not toolchain_file:
        # The player's compiler is a Windows-hosted clang for x86_64-w64-mingw32; this machine
        # cannot make that archive, so its description comes from whoever publishes it.
        fail(WINDOWS_TOOLCHAIN_NEEDED)
    deps = deps_folder(build)
    imgui = os.path.join(deps, "imgui")
    if not os.path.isfile(os.path.join(imgui, "imgui.h")):
        fail("Dear ImGui not found in %s: run tools/setup.sh" % imgui)
    sdl3 = sdl3_folder(deps, windows)

    work = dest + ".tmp"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    copy(os.path.join(ROOT, "sdk", "version.txt"), os.path.join(work, "version.txt"))
    if manifest:
        copy(manifest, os.path.join(work, "manifest.tsv"))
    else:
        with open(os.path.join(work, "manifest.tsv"), "w", encoding="utf-8", newline="\n") as f:
            f.write(MAIN_ONLY_MANIFEST)

    include = os.path.join(work, "include")
    for folder in ["sdk/include/kiln", "core/include/kiln", "ui/include/kiln", "assets/include/kiln"]:
        for h in headers(os.path.join(ROOT, folder)):
            copy(os.path.join(ROOT, folder, h), os.path.join(include, "kiln", h))
    for h in headers(os.path.join(ROOT, "ui", "include", "kiln", "ui")):
        copy(os.path.join(ROOT, "ui", "include", "kiln", "ui", h), os.path.join(include, "kiln", "ui", h))
    for h in STB_HEADERS:
        copy(os.path.join("/usr/include/stb", h), os.path.join(include, h))

    runtime = os.path.join(ROOT, "sdk", "runtime")
    for f in platform_sources(runtime, windows) + headers(runtime):
        copy(os.path.join(runtime, f), os.path.join(work, "runtime", f))

    # ui/: the toolkit, the core sources it and the game use, the embedded faces.
    ui = os.path.join(work, "ui")
    placed = {}

    def place(source, name):
        if name in placed:
            fail("%s and %s would both be ui/%s in the SDK" % (placed[name], source, name))
        placed[name] = source
        copy(source, os.path.join(ui, name))

    for folder in ["ui", "core"]:
        src = os.path.join(ROOT, folder)
        for f in platform_sources(src, windows) + headers(src):
            if folder != "core" or f not in LAUNCHER_ONLY_CORE:
                place(os.path.join(src, f), f)
    place(os.path.join(ROOT, "assets", "fonts.cpp"), "font_data.cpp")
    for symbol in ["g_rubik_regular", "g_rubik_bold"]:
        embedded = os.path.join(build, "assets", symbol + ".cpp")
        if not os.path.isfile(embedded):
            fail("%s is not generated in the build" % embedded)
        place(embedded, symbol + ".cpp")
    for f in sorted(os.listdir(os.path.join(ROOT, "sdk", "ui"))):
        place(os.path.join(ROOT, "sdk", "ui", f), f)

    # imgui/: flat, so that one -I finds the backends' headers too.
    for f in IMGUI_SOURCES + IMGUI_HEADERS:
        copy(os.path.join(imgui, f), os.path.join(work, "imgui", os.path.basename(f)))

    shutil.copytree(os.path.join(sdl3, "include", "SDL3"), os.path.join(work, "sdl3", "include", "SDL3"))
    lib = os.path.join(work, "sdl3", "lib")
    os.makedirs(lib)
    if windows:
        copy(os.path.join(sdl3, "lib", "libSDL3.dll.a"), os.path.join(lib, "libSDL3.dll.a"))
        copy(os.path.join(sdl3, "bin", "SDL3.dll"), os.path.join(lib, "SDL3.dll"))
    else:
        # The link line names libSDL3.dll.a; the linker takes the shared library by its content,
        # and the game finds it at run time by its own name (libSDL3.so.0) beside it.
        shared = os.path.realpath(os.path.join(sdl3, "lib", "libSDL3.so"))
        copy(shared, os.path.join(lib, "libSDL3.dll.a"))
        copy(shared, os.path.join(lib, "libSDL3.so.0"))

    game = os.path.join(ROOT, "sdk", "game")
    for f in sorted(os.listdir(game)):
        copy(os.path.join(game, f), os.path.join(work, "game", f))

    exe = ".exe"
    copy(program(build, "recompiler/armlift", windows), os.path.join(work, "bin", "armlift" + exe))
    copy(program(build, "tools/dsd/dsd", windows), os.path.join(work, "bin", "dsd" + exe))

    licences = os.path.join(work, "licenses")
    copy(os.path.join(imgui, "LICENSE.txt"), os.path.join(licences, "imgui-LICENSE.txt"))
    copy(os.path.join(sdl3, "share", "licenses", "SDL3", "LICENSE.txt"), os.path.join(licences, "SDL3-LICENSE.txt"))
    copy(os.path.join(deps, "rubik", "OFL.txt"), os.path.join(licences, "Rubik-OFL.txt"))

    shutil.rmtree(dest, ignore_errors=True)
    os.rename(work, dest)
    # Written last: the host archive's address names the final folder.
    if toolchain_file.endswith(".zip"):
        text = describe_archive(toolchain_file)
    elif toolchain_file:
        text = open(toolchain_file, encoding="utf-8").read()
    else:
        text = host_toolchain(archive_folder or dest, dest)
    with open(os.path.join(dest, "toolchain.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    say("SDK for %s in %s" % ("Windows" if windows else build_system(build) or "this platform", dest))


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def launcher_version():
    with open(os.path.join(ROOT, "launcher", "shell", "version.cpp"), encoding="utf-8") as f:
        m = re.search(r'#define VK3_VERSION "([0-9A-Za-z.\-]+)"', f.read())
    if not m:
        fail("launcher/shell/version.cpp names no version")
    return m.group(1)


def is_binary(path):
    """A Windows or ELF program or library (not an import library)."""
    try:
        with open(path, "rb") as f:
            magic = f.read(4)
    except OSError:
        return False
    return magic[:2] == b"MZ" or magic == b"\x7fELF"


def strip_programs(build, programs, libraries):
    """Removes the debug information and, from the programs, the symbol tables, with the strip
    program of the build's toolchain."""
    strip = cache_value(build, "CMAKE_STRIP") or "strip"
    for path in programs:
        run([strip, "--strip-all", path])
    for path in libraries:
        run([strip, "--strip-debug", path])


def zip_folder(folder, top, archive):
    """The folder's content under one top folder, entries in sorted order, executables kept executable."""
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.write(folder, top + "/")
        for here, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(dirs) + sorted(files):
                path = os.path.join(here, name)
                z.write(path, top + "/" + os.path.relpath(path, folder).replace(os.sep, "/"))


def make_release(build, dest, version, launcher, manifest, toolchain_file):
    windows = build_system(build) == "Windows"
    if not windows:
        say("note: %s is not a Windows build; the package holds this platform's programs" % build)
    deps = deps_folder(build)
    os.makedirs(dest, exist_ok=True)
    stage = tempfile.mkdtemp(prefix="vk3-release-", dir=dest)
    try:
        top = os.path.join(stage, PACKAGE_TOP)
        os.makedirs(top)
        copy(launcher or program(build, "launcher/vk3-frontend", windows), os.path.join(top, "vk3-frontend.exe"))
        if windows:
            copy(os.path.join(sdl3_folder(deps, True), "bin", "SDL3.dll"), os.path.join(top, "SDL3.dll"))
        # A host compiler archive stays beside the package, where its file:// address points.
        lay_out_sdk(build, os.path.join(top, "sdk"), manifest, toolchain_file, dest)
        licences = os.path.join(top, "licenses")
        os.makedirs(licences)
        for f in os.listdir(os.path.join(top, "sdk", "licenses")):
            copy(os.path.join(top, "sdk", "licenses", f), os.path.join(licences, f))
        copy(os.path.join(ROOT, "README.md"), os.path.join(top, "README.md"))
        # The guide that the Mods page and its messages point at, with its example mod.
        shutil.copytree(os.path.join(ROOT, "docs", "modding"), os.path.join(top, "docs", "modding"))
        achievements.lay_out(os.path.join(top, "achievements"))
        build_type = cache_value(build, "CMAKE_BUILD_TYPE")
        if build_type != "Release":
            say("note: %s is not a Release build; its programs are packaged without debug information" % build)
        sdk_lib = os.path.join(top, "sdk", "sdl3", "lib")
        libraries = [os.path.join(sdk_lib, f) for f in sorted(os.listdir(sdk_lib))] + [os.path.join(top, "SDL3.dll")]
        strip_programs(build, [os.path.join(top, "vk3-frontend.exe"), os.path.join(top, "sdk", "bin", "armlift.exe"),
                               os.path.join(top, "sdk", "bin", "dsd.exe")],
                       [path for path in libraries if is_binary(path)])
        stray = sorted(set(os.listdir(top)) & PLAYER_FILES)
        if stray:
            fail("the package would hold the player's " + ", ".join(stray))

        name = "%s-%s-windows.zip" % (PACKAGE_TOP, version)
        archive = os.path.join(dest, name)
        zip_folder(top, PACKAGE_TOP, archive + ".tmp")
        os.replace(archive + ".tmp", archive)
        with open(os.path.join(dest, "sha256sums.txt"), "w", encoding="utf-8", newline="\n") as f:
            f.write("%s  %s\n" % (sha256_of(archive), name))
        say("release %s in %s (%d bytes)" % (version, archive, os.path.getsize(archive)))
    finally:
        shutil.rmtree(stage, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    what = parser.add_mutually_exclusive_group(required=True)
    what.add_argument("--sdk", nargs="?", const="", metavar="DEST")
    what.add_argument("--release", nargs="?", const="", metavar="DEST")
    parser.add_argument("--build")
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--manifest")
    parser.add_argument("--toolchain")
    parser.add_argument("--version")
    parser.add_argument("--launcher")
    parser.add_argument("--no-build", action="store_true")
    args = parser.parse_args()

    release = args.release is not None
    # A release is an optimised build without debug information, kept apart from the
    # development builds.
    default = ("build-win" if args.windows else "build") + ("-release" if release else "")
    build = os.path.abspath(args.build or os.path.join(ROOT, default))
    toolchain = os.path.abspath(args.toolchain) if args.toolchain else ""
    if toolchain and not os.path.isfile(toolchain):
        fail("no toolchain file %s" % toolchain)
    if not toolchain and (args.windows or build_system(build) == "Windows"):
        fail(WINDOWS_TOOLCHAIN_NEEDED)
    ensure_build(build, args.windows, args.no_build, "Release" if release else "")
    manifest = os.path.abspath(args.manifest) if args.manifest else default_manifest(build)
    if args.sdk is not None:
        lay_out_sdk(build, os.path.abspath(args.sdk or os.path.join(build, "sdk")), manifest, toolchain)
    else:
        version = args.version or launcher_version()
        if not re.fullmatch(r"[0-9A-Za-z.\-]+", version):
            fail("bad version %r" % version)
        launcher = os.path.abspath(args.launcher) if args.launcher else ""
        make_release(build, os.path.abspath(args.release or os.path.join(build, "release")), version, launcher,
                     manifest, toolchain)


if __name__ == "__main__":
    main()
