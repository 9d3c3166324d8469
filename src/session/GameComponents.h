#pragma once
namespace hr {
class Registry;
// Every component type content may name: the engine layer's and the game's.
void registerGameComponents(Registry& registry);
} // namespace hr
