// OBS's side of our sources: one input source type per class the plug-in
// registered, and the callbacks libobs calls on its threads. Each callback
// hands the classic work to the bridge and returns; only video_render
// touches the graphics (the picture the bridge published last).
#pragma once

namespace miravo_obs {

// The first class as "miravo_danmu", later ones as "miravo_danmu_2", ...
// Returns how many were registered.
int RegisterSourceTypes();
// Bridge: ends and destroys every classic object still alive (before
// UnloadPlugin).
void DestroyRemainingSources();
// Bridge: one frame of every shown source, and the settings exchange.
void RunFrame();

}  // namespace miravo_obs
