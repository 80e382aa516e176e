#pragma once
// The boss Viola's stage of the sample tree (stage 108, SampleViola.cpp), as a player meets it and
// as the tests need to know it. World x grows to the left of the screen.
//
// The arena is the standard frame moved to be centred on x 0, as the fight judges "the middle":
// she stands on the floor at her place, x -700, near its end (the floor has no wall at either end:
// thrown off it she falls out, gets up above where she fell and walks back through the air at the
// floor's height, her standing body passing through what is there); the giant enters beside her facing
// the middle (a waiting giant faces that way), the girl a step further on. In phases 1 to 3 her own
// knife, placed above the girl's entry and launched at her along the floor, knocks her down; the
// giant lifts her and throws her (towards the middle, without turning) while he stands on the
// phase's background (a sensor over the whole arena floor), and she changes phase: the phase-change
// event sets her back on her place, and the phase's background is shown as she walks in again.
// From phase 2 on thorns rise at the girl's entry and further on, after a warning mark: a girl
// standing there is caught. In phase 4 her knives fall behind the giant (through him) and stay, coloured; each
// one he fetches, turns to her with and throws at her homes in and leaves a marker, and the fifth
// starts the final: the final object falls above the girl's waiting place and must be given colour
// in time, by the girl, who takes colour from a lantern first (the stage gives her the use of
// colour). Coloured in time, she is defeated, the screen comes back and play goes on at the first
// stage; otherwise the stage starts again.
#include "tools/lib/SampleData.h"

namespace tools {

constexpr int kSampleViolaStage = 108;
// The standard frame (x 0 to 1920) is moved by this much.
constexpr int kSampleViolaArenaShift = -960;
// How far the map (and so the view, which stays inside it) reaches beyond either end of the floor:
// the giant at an end of the floor is seen whole.
constexpr int kSampleViolaMapBeyondFloor = 60;
// Local id of the boss, and her place (world x).
constexpr int kSampleViolaBossLocalId = 100;
constexpr int kSampleViolaPlace = -700;
// Where the characters enter.
constexpr int kSampleViolaGiantEntryX = -580;
constexpr int kSampleViolaGirlEntryX = -480;
// Where the girl waits clear of the knives and thorns, and where the final object falls above her.
constexpr int kSampleViolaGirlWaitX = 0;
// The lantern the girl takes colour from (local id, x): lit in the colour she takes from it
// (kCarriedColour of CharacterAnimeWriter.h), grey once its colour is taken.
constexpr int kSampleViolaLanternLocalId = 930;
constexpr int kSampleViolaLanternX = 200;
constexpr std::uint32_t kSampleViolaLanternGrey = 0xff969696u;
// Where the thorns of phases 2 and 3 rise (the first at the girl's entry).
constexpr int kSampleViolaThornX[2] = {kSampleViolaGirlEntryX, 300};
// Where the knives of phase 4 come down, behind the giant, one for each marker the final needs:
// he fetches them and throws them at her from kSampleViolaThrowFromX or further (a throw lets go
// 141 pixels ahead of him, further on while the spot is taken, and a knife let go beyond her does
// not turn back).
constexpr int kSampleViolaLastKnifeCount = 5;
// They lie apart: landed, each meets the others (and would shove one lying against it).
constexpr int kSampleViolaLastKnifeX[kSampleViolaLastKnifeCount] = {-266, -228, -190, -152, -114};
constexpr int kSampleViolaThrowFromX = -350;
// Her colours: as she stands and lies (teal, unlike every box of the stage), and in her last phase;
// the colour of the markers that her knives leave in her last phase.
constexpr std::uint32_t kSampleViolaBodyColour = 0xffa0a020u;
constexpr std::uint32_t kSampleViolaLastPhaseColour = 0xff4020e0u;
constexpr std::uint32_t kSampleViolaMarkerColour = 0xff40e0ffu;
// Her bats (light purple squares high above the arena, unlike the giant drawn dark while he waits)
// and the mark on the floor that announces a thorn (white, unlike her red).
constexpr std::uint32_t kSampleViolaBatColour = 0xffff90b8u;
constexpr std::uint32_t kSampleViolaThornMarkColour = 0xfff8f8f8u;
// The final's sign high above her place: its green bar runs out with the final's time.
constexpr std::uint32_t kSampleViolaSignColour = 0xff30a030u;
// The stage play goes on at once she is defeated.
constexpr int kSampleViolaNextStage = kSampleFirstStage;

}  // namespace tools
