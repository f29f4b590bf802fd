// The Updates page: what the release record says, and the buttons that act on it.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/visible_text.h"
#include "paths.h"
#include "process.h"
#include "readiness.h"
#include "update_state.h"
#include "version.h"

namespace launcher {

using namespace updates;

namespace {

// What the restart brings, by what the installed release makes of this installation.
const char* after_restart() {
    using kiln::tr;
    // Values 1, 2 and 3 each choose a text; any other value gets the general restart line.
    const int ready = readiness();
    std::error_code ec;
    if (ready == 1)
        return tr("Restart the launcher, then prepare the game from your dump.",
                  "Reinicie o launcher e depois prepare o jogo a partir do seu dump.");
    // With 2, the text depends on whether the game path exists. An error from exists counts as
    // absent, because exists returns false when it sets ec.
    if (ready == 2 && std::filesystem::exists(kiln::fs_path(paths().game()), ec))
        return tr("Restart the launcher. The game will be compiled again for the new version (the dump is not "
                  "needed).",
                  "Reinicie o launcher. O jogo será compilado de novo para a versão nova (o dump não é "
                  "necessário).");
    if (ready == 2)
        return tr("Restart the launcher. The game will then be compiled (the dump is not needed).",
                  "Reinicie o launcher. Depois o jogo será compilado (o dump não é necessário).");
    if (ready == 3)
        return tr("Restart the launcher to use the new version. The game stays as it is: it needs no new "
                  "compiling.",
                  "Reinicie o launcher para usar a versão nova. O jogo fica como está: não precisa ser compilado "
                  "de novo.");
    return tr("Restart the launcher to use the new version.", "Reinicie o launcher para usar a versão nova.");
}

}  // namespace

// Called each frame. The header reads a snapshot, while the state switch holds the mutex, so a
// button press changes the state that was just drawn.
void update_ui() {
    using kiln::tr;
    const UpdateRelease shown = update_snapshot();
    // After an installation the record holds the new release, while kVersion is still that of the
    // running launcher.
    if (shown.state == State::Installed)  // this window is the old launcher until the restart
        ImGui::Text(tr("Installed version: %s (this window still runs %s)",
                       "Versão instalada: %s (esta janela ainda roda a %s)"),
                    kiln::visible_name(shown.version).c_str(), kVersion);
    else
        ImGui::Text(tr("Installed version: %s", "Versão instalada: %s"), kVersion);
    std::string releases = std::string("Releases: ") + kReleaseHost + "/" + repository();
    ImGui::TextDisabled("%s", releases.c_str());
    ImGui::Spacing();
    ImGui::Spacing();

    // These flags are acted on after the lock is released, because update_check_start takes the
    // same std::mutex, which cannot be locked twice by one thread.
    bool check_button = false, data_note = false, restart = false;
    {
        std::lock_guard<std::mutex> lock(g_update.mutex);
        switch (g_update.release.state) {
        case State::Idle:
            check_button = true;
            break;
        case State::Checking:
            ImGui::TextUnformatted(tr("Checking...", "Procurando..."));
            break;
        case State::UpToDate:
            ImGui::TextUnformatted(tr("You have the latest version.", "Você está na versão mais recente."));
            check_button = true;
            break;
        case State::Available: {
            std::string size = format_bytes(g_update.release.package_size);
            ImGui::Text(tr("New version available: %s (%s)", "Versão nova disponível: %s (%s)"),
                        kiln::visible_name(g_update.release.version).c_str(), size.c_str());
            if (!g_update.release.message.empty()) {  // a canceled download
                ImGui::TextDisabled("%s", kiln::visible_message(g_update.release.message).c_str());
            }
            // Downloading is set under the lock before the thread starts. A second click therefore
            // finds no Download button, and update_check_start refuses while the download runs.
            if (ImGui::Button(tr("Download and install", "Baixar e instalar"))) {
                g_update.release.state = State::Downloading;
                g_update.release.message.clear();  // the tries of this download are said there
                // stop is left as it is; only a canceled download resets.
                g_update.cancel = false;           // before the Cancel button can show
                std::thread(download_and_install).detach();
            }
            ImGui::SameLine();
            if (ImGui::Button(tr("What's new", "Ver as novidades"))) {
                // Only a web page: the system opener would also start programs or open files.
                const std::string& url = g_update.release.page_url;
                // The same starts-with test that the check applies to the download addresses.
                if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) SDL_OpenURL(url.c_str());
            }
            check_button = data_note = true;
            break;
        }
        case State::Failed:
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
            ImGui::TextWrapped("%s", kiln::visible_message(g_update.release.message).c_str());
            ImGui::PopStyleColor();
            check_button = true;
            break;
        case State::Downloading:
            ImGui::Text(tr("Downloading version %s...", "Baixando a versão %s..."), kiln::visible_name(g_update.release.version).c_str());
            // The fraction advances only while the package downloads with a known size. The
            // checksum list is fetched with an expected size of 0, so the bar stays at 0.0 during
            // it.
            ImGui::ProgressBar(float(g_update.download_progress.load()), ImVec2(-FLT_MIN, 0.0f));
            if (!g_update.release.message.empty()) {  // a further try and why the last one failed
                ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
                ImGui::TextWrapped("%s", kiln::visible_message(g_update.release.message).c_str());
                ImGui::PopStyleColor();
            }
            // The button is disabled once pressed. The download thread sees cancel through
            // halted(), and give_up then offers the release again as Available.
            ImGui::BeginDisabled(g_update.cancel.load());
            if (ImGui::Button(tr("Cancel", "Cancelar"))) g_update.cancel = true;
            ImGui::EndDisabled();
            break;
        case State::Installed:
            ImGui::Text(tr("Version %s was installed.", "A versão %s foi instalada."), kiln::visible_name(g_update.release.version).c_str());
            ImGui::TextWrapped("%s", after_restart());
            restart = ImGui::Button(tr("Restart the launcher", "Reiniciar o launcher"));
            break;
        }
    }
    // Pressed outside the lock, so update_check_start can take the mutex itself.
    if (check_button && ImGui::Button(tr("Check for updates", "Procurar atualizações"))) update_check_start();
    if (data_note) {
        ImGui::TextDisabled("%s", tr("Your data (tkvp.pak, saves, settings) stays as it is.",
                                     "Seus dados (tkvp.pak, saves, configurações) ficam como estão."));
    }
    // Starts a new launcher in the base folder, ends the child processes and flushes the C
    // streams. _Exit then ends this process without running destructors or atexit handlers.
    if (restart) {
        start_process({paths().launcher()}, paths().base, nullptr);
        end_child_processes();
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

}  // namespace launcher
