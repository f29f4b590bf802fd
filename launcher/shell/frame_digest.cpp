// Frame digests: FNV-1a over the draw data, enough to tell an unchanged frame from a new one.
#include "frame_digest.h"

#include <cstddef>

namespace launcher {
namespace {

struct Digest {
    // The 64-bit FNV-1a offset basis; each byte is XORed in, then multiplied by the FNV prime.
    uint64_t value = 14695981039346656037ull;
    void add(const void* bytes, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
    }
    template <typename T>
    void add(const T& v) {
        add(&v, sizeof v);
    }
};

}  // namespace

uint64_t draw_digest(const ImDrawData* data) {
    Digest d;
    // No draw data hashes to the bare offset basis.
    if (!data) return d.value;
    d.add(data->DisplayPos);
    d.add(data->DisplaySize);
    d.add(data->FramebufferScale);
    for (const ImDrawList* list : data->CmdLists) {
        // Each buffer's length is hashed before its bytes, so the same bytes split differently
        // between lists give another digest.
        d.add(list->VtxBuffer.Size);
        d.add(list->VtxBuffer.Data, size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        d.add(list->IdxBuffer.Size);
        d.add(list->IdxBuffer.Data, size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            d.add(cmd.ClipRect);
            // Both halves of the texture reference count: a command may name its texture by data
            // pointer or by id.
            d.add(cmd.TexRef._TexData);
            d.add(cmd.TexRef._TexID);  // the raw field: GetTexID() asserts on a texture not yet uploaded
            d.add(cmd.VtxOffset);
            d.add(cmd.IdxOffset);
            d.add(cmd.ElemCount);
            d.add(cmd.UserCallback);
            d.add(cmd.UserCallbackData);
        }
    }
    return d.value;
}

// The shell renders when this is true even if the digest is unchanged; otherwise a texture upload
// would wait for the next change.
bool textures_pending(const ImDrawData* data) {
    if (!data || !data->Textures) return false;
    for (const ImTextureData* tex : *data->Textures) {
        if (tex->Status == ImTextureStatus_WantCreate || tex->Status == ImTextureStatus_WantUpdates ||
            tex->Status == ImTextureStatus_WantDestroy)
            return true;
    }
    return false;
}

}  // namespace launcher
