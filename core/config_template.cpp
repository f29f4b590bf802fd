#include "config_text.h"

namespace kiln {
namespace {

// Every known setting with its default, and the mould of every save: the comments stay, the
// values are filled in. Players read it in a text editor, so the comments are in Portuguese.
constexpr const char kDefaultConfig[] = R"ini(; Configurações do port de Velmora Kickoff 3 - The Grumhorn.
; Este arquivo foi criado na primeira execução; apague-o para voltar aos valores padrão.
; As variáveis de ambiente KILN_SCALE, KILN_3D_SCALE e KILN_MUTE, quando definidas, têm prioridade.

[video]
; Layout largo 16:9, no tamanho da altura do monitor: as duas telas à esquerda e a tela de baixo
; ampliada à direita. false deixa as duas telas empilhadas e centralizadas, com bordas pretas.
wide_layout = true
; No layout largo, o lado das duas telas pequenas: left (esquerda) ou right (direita;
; a tela de baixo ampliada fica à esquerda).
wide_side = left
; Tamanho inicial da janela em múltiplos de 256x384 (só com wide_layout false).
window_scale = 2
; Resolução interna do 3D, de 1 (nativa) a 10.
; Acima de 4 precisa de um processador com vários núcleos.
resolution_3d = 2
; Abrir em tela cheia (o atalho "fullscreen" alterna).
fullscreen = false
; Escala da imagem: nearest (pixels nítidos), linear (suavizada), sharp (pixels nítidos sem tamanhos
; desiguais, para escalas não inteiras) ou lcd (sharp com a grade da tela do portátil).
filter = nearest
; Antisserrilhamento do 3D sobre a imagem pronta: off, fxaa ou smaa (os dois suavizam as bordas
; serrilhadas; o SMAA mexe menos no resto da imagem; o HUD e os textos não mudam).
; Só com api vulkan ou d3d12; desligado com as outras.
post_aa = off
; Ampliação do 3D pela GPU até o tamanho da janela: off ou fsr1 (AMD FSR 1; com o 3D em 2x ou 3x
; chega perto de uma resolução bem maior, sem o custo no processador).
; Substitui o filtro de escala; só com api vulkan ou d3d12.
upscaler = off
; API gráfica da janela: auto (o padrão do SDL: Direct3D 11 no Windows, OpenGL no Linux),
; d3d11 (só Windows), opengl ou, pelo SDL_GPU (beta), vulkan e d3d12 (só Windows).
; Se a escolhida não abrir, o jogo usa o padrão. Vale quando o jogo abre.
api = auto
; Escalar só por múltiplos inteiros, com bordas pretas em volta (só com wide_layout false).
integer_scale = false

[audio]
; Volume de 0 a 100 (0 = sem som).
volume = 100

[game]
; Velocidade do avanço rápido, de 2 a 10 vezes a normal.
; Quando o processador não dá conta, o jogo roda o mais rápido que conseguir.
fast_forward_speed = 4
; Retrocesso: segurar o atalho "rewind" volta no tempo; guarda até rewind_seconds segundos
; (5 a 120) na memória. Custa um pouco de processador e até uns 256 MB de memória.
rewind = true
rewind_seconds = 30
; O save do jogo, um arquivo da pasta saves/ (o launcher escolhe em Jogar).
save = tkvp.sav

; Os mods ativados da pasta mods/: os nomes das pastas e dos arquivos .zip, separados por vírgulas.
; Quando dois mods mudam o mesmo arquivo, vale o que vem depois.
; A aba Mods do launcher cuida desta lista.
[mods]
enabled =

; Idioma do launcher e do menu de pausa do jogo: en (inglês) ou pt (português do Brasil).
; O texto do próprio jogo não muda (isso fica para os mods de tradução).
[ui]
language = en
; Um aviso no canto da tela quando uma conquista é desbloqueada (a lista fica no menu de pausa
; e na aba Conquistas do launcher).
achievement_popups = true
; Mostra no seu perfil do Discord que você está jogando, com o capítulo e o nível do time do save
; (Rich Presence). Só com o app do Discord aberto no mesmo computador; nada sai pela internet.
; Ligado por padrão; dá para desligar no launcher, em Configurações, Launcher.
discord_presence = true
; A página Vídeo das configurações (launcher e menu de pausa): se a seção avançada fica aberta
; (true) ou escondida (false), como foi deixada da última vez.
video_advanced = false

; Opções do launcher (o jogo ignora esta seção).
[launcher]
; Procurar uma versão nova quando o launcher abre.
check_updates = true
; Fechar o launcher quando o jogo abre; ele volta quando o jogo fecha,
; a não ser que stay_closed seja true.
close_on_play = true
stay_closed = false

; Teclado: nomes de teclas do SDL (os da lista de códigos de tecla do SDL, sem o prefixo "SDLK_"),
; vários separados por vírgulas; vazio desliga a ação.
; Botões do portátil: A B X Y L R START SELECT UP DOWN LEFT RIGHT.
; Atalhos: menu (pausa, com as configurações), fast_forward (segurar) e fast_forward_toggle
; (avanço rápido), turbo (segurar) e turbo_toggle (A automático), screenshot, debug_dump (o estado
; do jogo no log da sessão, em logs), fullscreen, save_state e load_state (savestate no slot escolhido),
; state_slot_prev e state_slot_next (escolhem o slot, 1 a 5), rewind (segurar para voltar no tempo),
; pause (pausa e retoma sem menu; duas vezes rápido congela a imagem sem escurecer); capturas em PNG na pasta screenshots.
[keyboard]
A = X
B = Z
X = S
Y = A
L = Q
R = W
START = Return
SELECT = Right Shift, Backspace
UP = Up
DOWN = Down
LEFT = Left
RIGHT = Right
menu = Escape
fast_forward = Tab
fast_forward_toggle = F2
turbo = C
turbo_toggle = F3
screenshot = F12
debug_dump = F8
fullscreen = F11
save_state = F5
load_state = F9
state_slot_prev = F6
state_slot_next = F7
rewind = R
pause = P

; Controle: os mesmos botões e atalhos. Botões pela posição: south, east, west, north
; (o A do portátil é o east, como num controle da Nintendo), e também back, start, guide,
; leftshoulder, rightshoulder, leftstick, rightstick, dpup, dpdown, dpleft, dpright.
; Eixos: leftx, lefty, rightx, righty com + ou - (lefty- é o analógico empurrado para cima),
; e também lefttrigger, righttrigger.
[gamepad]
A = east
B = south
X = north
Y = west
L = leftshoulder
R = rightshoulder
START = start
SELECT = back
UP = dpup, lefty-
DOWN = dpdown, lefty+
LEFT = dpleft, leftx-
RIGHT = dpright, leftx+
menu = guide
fast_forward = righttrigger
fast_forward_toggle =
turbo = lefttrigger
turbo_toggle =
screenshot =
debug_dump =
fullscreen =
save_state =
load_state =
state_slot_prev =
state_slot_next =
rewind =
pause =

; As opções dos mods (Configurações, Mods), uma por linha: nome do mod / opção = escolha
[mod_settings]
)ini";

}  // namespace

// sizeof counts the terminating NUL, hence the minus one. The view refers to static storage, so it
// stays valid for the whole run. mod_settings is the last header, so the mod settings that
// config_save appends fall under it.
std::string_view default_config_text() { return {kDefaultConfig, sizeof kDefaultConfig - 1}; }

}  // namespace kiln
