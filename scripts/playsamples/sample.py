"""What the scenarios know of the sample tree (tools/lib/Sample*.cpp): the colours it draws things in
as the screen shows them, the pitches of its effects' tones and the ids of the events the game
logs."""

# A character not under control is drawn at half brightness.
GIRL = [0xe6508c, 0x722846]
# The girl's dress, her lower half while she carries colour: the light orange of the lantern she
# takes it from (tools/lib/CharacterAnimeWriter.h), under control and not.
DRESS = [0xffc040, 0x806020]
GIANT = [0x3c5a7a, 0x324c66, 0x1e2c3c]
# Each drawn at full brightness: under control.
CONTROLLED = {'girl': 0xe6508c, 'giant': 0x3c5a7a}
# The light square of a character's facing (tools/lib/CharacterAnimeWriter.cpp), under control.
FACING_MARK = 0xf0f0f0

# The pitches of the effects (tools/lib/SampleBase.cpp).
TONE_MUSIC = 220
TONE_FOOTSTEP = 260
TONE_LIFT = 520
TONE_THROW = 560
TONE_COLOUR_TAKE = 640
TONE_COLOUR_GIVE = 740
TONE_BOOK_TAKE = 1040
TONE_SHELF_PLACE = 1240

# The game's events (their ids in tools/lib and game/script/DemoController.h).
EVENT_BLAN_DEFEAT = 50601
EVENT_VIOLA_DEFEAT = 60601
EVENT_MISS = 201000
EVENT_MEMORY = 103001
EVENT_MEMORY_SCENE = 109001

# The flag that allows switching between the characters.
FLAG_SWITCH = 1000
