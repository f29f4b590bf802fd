// The Updates page: what the release record says, and the buttons that act on it.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kiln/language.h"
#include "paths.h"
#include "process.h"
#include "readiness.h"
#include "update_state.h"
#include "version.h"

namespace launcher {

using namespace updates;

void update_ui() {
    using kiln::tr;
    ImGui::Text(tr("Installed version: %s", "Versão instalada: %s"), kVersion);
    std::string releases = std::string("Releases: ") + kReleaseHost + "/" + repository();
    ImGui::TextDisabled("%s", releases.c_str());
    ImGui::Spacing();
    ImGui::Spacing();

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
                        g_update.release.version.c_str(), size.c_str());
            if (ImGui::Button(tr("Download and install", "Baixar e instalar"))) {
                g_update.release.state = State::Downloading;
                g_update.release.message.clear();  // the tries of this download are said there
                std::thread(download_and_install).detach();
            }
            ImGui::SameLine();
            if (ImGui::Button(tr("What's new", "Ver as novidades"))) {
                // Only a web page: the system opener would also start programs or open files.
                const std::string& url = g_update.release.page_url;
                if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) SDL_OpenURL(url.c_str());
            }
            check_button = data_note = true;
            break;
        }
        case State::Failed:
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
            ImGui::TextWrapped("%s", g_update.release.message.c_str());
            ImGui::PopStyleColor();
            check_button = true;
            break;
        case State::Downloading:
            ImGui::Text(tr("Downloading version %s...", "Baixando a versão %s..."), g_update.release.version.c_str());
            ImGui::ProgressBar(float(g_update.download_progress.load()), ImVec2(-FLT_MIN, 0.0f));
            if (!g_update.release.message.empty()) {  // a further try and why the last one failed
                ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
                ImGui::TextWrapped("%s", g_update.release.message.c_str());
                ImGui::PopStyleColor();
            }
            break;
        case State::Installed:
            ImGui::Text(tr("Version %s was installed.", "A versão %s foi instalada."), g_update.release.version.c_str());
            ImGui::TextWrapped("%s", tr("Restart the launcher. The game will be compiled again for the new version "
                                        "(the dump is not needed).",
                                        "Reinicie o launcher. O jogo será compilado de novo para a versão nova "
                                        "(o dump não é necessário)."));
            restart = ImGui::Button(tr("Restart the launcher", "Reiniciar o launcher"));
            break;
        }
    }
    if (check_button && ImGui::Button(tr("Check for updates", "Procurar atualizações"))) update_check_start();
    if (data_note) {
        ImGui::TextDisabled("%s", tr("Your data (tkvp.pak, saves, settings) stays as it is.",
                                     "Seus dados (tkvp.pak, saves, configurações) ficam como estão."));
    }
    if (restart) {
        start_process({paths().launcher()}, paths().base, nullptr);
        end_child_processes();
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

}  // namespace launcher
