#include <math.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "source_fixture.h"

namespace source_test {
namespace {

// ---------------------------------------------------------------------------
// Creation and settings

class SourceSettingsTest : public PluginTest {};

// These defaults belong to the drawing state alone. For the same empty element the "Set:" payload
// in DefaultPayloadTail() carries another font and colour, so a change to one set of defaults must
// not be assumed to change the other.
TEST_F(SourceSettingsTest, EmptyElementGivesTheSourceDefaults) {
  XElement* data = NewElement();
  SourcePtr source = MakeSource(data);
  ASSERT_NE(source, nullptr);
  const TextTextureState& s = source->textState;
  EXPECT_EQ(Text(s.fontName), u"Arial");
  // Colours are ARGB values held in a signed int: -1 is 0xFFFFFFFF, opaque white, and -16777216
  // below is 0xFF000000, opaque black.
  EXPECT_EQ(s.color, -1);
  EXPECT_EQ(s.fontSize, 48);
  EXPECT_EQ(s.textOpacity, 100);
  EXPECT_EQ(s.useOutline, 0);
  EXPECT_EQ(s.outlineColor, -16777216);
  EXPECT_EQ(s.outlineSize, 2.0f);
  EXPECT_EQ(s.outlineOpacity, 100);
  EXPECT_EQ(s.backgroundColor, -16777216);
  EXPECT_EQ(s.backgroundOpacity, 0);
  EXPECT_EQ(s.bold, 0);
  EXPECT_EQ(s.italic, 0);
  EXPECT_EQ(s.underline, 0);
  EXPECT_EQ(s.texture, nullptr);
  EXPECT_EQ(s.textureWidth, 0);
  EXPECT_EQ(s.textureHeight, 0);
  EXPECT_EQ(source->GetSize().x, 32.0f);
  EXPECT_EQ(source->GetSize().y, 32.0f);
  // Creation neither binds an endpoint nor talks to the engine.
  EXPECT_EQ(InnerId(data), u"");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SourceSettingsTest, FlagsFollowEachKeysRule) {
  struct Case {
    CTSTR key;
    int value;
    // A pointer to member lets one loop check a different flag in each row.
    unsigned char TextTextureState::*field;
    unsigned char expected;
  };
  const Case cases[] = {
      {TEXT("outline"), 1, &TextTextureState::useOutline, 1},
      {TEXT("outline"), 2, &TextTextureState::useOutline, 0},  // only exactly 1
      {TEXT("outline"), -1, &TextTextureState::useOutline, 0},
      {TEXT("bold"), 2, &TextTextureState::bold, 1},  // any non-zero
      {TEXT("bold"), 0, &TextTextureState::bold, 0},
      {TEXT("italic"), -7, &TextTextureState::italic, 1},
      {TEXT("underline"), 1, &TextTextureState::underline, 1},
  };
  for (const Case& c : cases) {
    XElement* data = NewElement();
    // The key has to be set before MakeSource, because creation reads the element and later
    // changes wait for a reload.
    data->SetInt(c.key, c.value);
    SourcePtr source = MakeSource(data);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->textState.*c.field, c.expected) << obs_host::ToUtf8(Text(c.key)) << " = " << c.value;
  }
}

TEST_F(SourceSettingsTest, StoredValuesAreTakenAndReloadPicksUpChanges) {
  XElement* data = NewElement();
  data->SetString(TEXT("font"), TEXT("宋体"));
  // As ARGB this is 0xFFFF9000. The value is negative because the full alpha byte sets the sign
  // bit.
  data->SetInt(TEXT("color"), -28672);
  data->SetFloat(TEXT("outlineSize"), 3.5f);
  data->SetFloat(TEXT("baseSizeCX"), 200.0f);
  data->SetFloat(TEXT("baseSizeCY"), 50.0f);
  SourcePtr source = MakeSource(data);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(Text(source->textState.fontName), u"宋体");
  EXPECT_EQ(source->textState.color, -28672);
  // 3.5 has an exact float representation, so it can be compared with plain equality after its
  // trip through the element. The same holds for the sizes below.
  EXPECT_EQ(source->textState.outlineSize, 3.5f);
  EXPECT_EQ(source->GetSize().x, 200.0f);
  EXPECT_EQ(source->GetSize().y, 50.0f);

  data->SetInt(TEXT("fontSize"), 20);
  data->SetFloat(TEXT("baseSizeCX"), 80.0f);
  EXPECT_EQ(source->textState.fontSize, 48) << "settings reach the object only on reload";
  source->ReloadSettings();
  EXPECT_EQ(source->textState.fontSize, 20);
  EXPECT_EQ(source->GetSize().x, 80.0f);
}

// Render divides by the base size: one that is not a positive finite number
// is taken as 32.
TEST_F(SourceSettingsTest, UnusableBaseSizeIsTakenAs32) {
  // Each value gets past some simpler check: -0.0f is not less than zero, NAN makes every ordered
  // comparison false, so a test for "<= 0" lets it through, and INFINITY is greater than zero.
  const float values[] = {0.0f, -0.0f, -5.0f, NAN, INFINITY, -INFINITY};
  for (float value : values) {
    XElement* data = NewElement();
    data->SetFloat(TEXT("baseSizeCX"), value);
    data->SetFloat(TEXT("baseSizeCY"), value);
    // Clearing inside the loop ties the warning and the single sprite expected below to this value
    // and not to an earlier round.
    obs_host::ClearRecord();
    SourcePtr source = MakeSource(data);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetSize().x, 32.0f) << value;
    EXPECT_EQ(source->GetSize().y, 32.0f) << value;
    EXPECT_FALSE(obs_host::Recorded().warnings.empty()) << value;

    // A texture is put in by hand so that Render has something to draw without a PrepareFrame. The
    // source owns it from here on and releases it when it is destroyed.
    source->textState.texture = GS->CreateTexture(64, 32, GS_BGRA, nullptr, FALSE, FALSE);
    source->textState.textureWidth = 64;
    source->textState.textureHeight = 32;
    source->Render(Vect2(0.0f, 0.0f), Vect2(64.0f, 64.0f));
    const auto drawn = obs_host::Recorded().spritesDrawn;
    ASSERT_EQ(drawn.size(), 1u);
    // With the fallback base of 32 the scale is 64 / 32 = 2 on both axes, so the 64 x 32 texture
    // ends at 128 and 64. A division by the raw zero or NAN would give no finite corner.
    EXPECT_EQ(drawn[0].x2, 128.0f);
    EXPECT_EQ(drawn[0].y2, 64.0f);
  }
}

TEST_F(SourceSettingsTest, NullElementOrNoStorageGivesNoSource) {
  EXPECT_EQ(CreateDanmuSource(nullptr), nullptr);
  EXPECT_FALSE(obs_host::Recorded().warnings.empty());

  const int64_t before = obs_host::LiveAllocations();
  obs_host::ClearRecord();
  // Arms a failure for the next counted allocation. The element is created after this and before
  // the second reading of the count, so the check relies on elements staying outside that count.
  obs_host::FailAllocations(1);
  EXPECT_EQ(CreateDanmuSource(NewElement()), nullptr);
  EXPECT_EQ(obs_host::LiveAllocations(), before);
  EXPECT_FALSE(obs_host::Recorded().warnings.empty()) << "no storage goes unmentioned";
}

TEST_F(SourceSettingsTest, DestroyingReturnsTheStorageAndTheTexture) {
  // Taken before the source exists, so the last check proves that everything the source allocated,
  // its own storage included, has been given back.
  const int64_t before = obs_host::LiveAllocations();
  SourcePtr source = MakeSource(NewElement());
  ASSERT_NE(source, nullptr);
  EXPECT_GT(obs_host::LiveAllocations(), before);
  source->PrepareFrame();  // the first frame after load renders once
  ASSERT_NE(source->textState.texture, nullptr);
  EXPECT_EQ(obs_host::LiveTextureCount(), 1);
  // Resetting the pointer runs the deleting destructor through SourceDeleter, the same path a host
  // takes, so the release of both texture and storage is covered.
  source.reset();
  EXPECT_EQ(obs_host::LiveTextureCount(), 0);
  EXPECT_EQ(obs_host::LiveAllocations(), before);
}

// ---------------------------------------------------------------------------
// Render

class SourceRenderTest : public PluginTest {
 protected:
  // Gives a source a blank texture of a chosen size, which makes the expected corners exact
  // numbers that do not depend on how text is measured. The base sizes go into the element first
  // because they are read at creation.
  SourcePtr SourceWithTexture(float baseWidth, float baseHeight, int width, int height) {
    XElement* data = NewElement();
    data->SetFloat(TEXT("baseSizeCX"), baseWidth);
    data->SetFloat(TEXT("baseSizeCY"), baseHeight);
    SourcePtr source = MakeSource(data);
    source->textState.texture = GS->CreateTexture(width, height, GS_BGRA, nullptr, FALSE, FALSE);
    source->textState.textureWidth = width;
    source->textState.textureHeight = height;
    // Done last, so that nothing recorded during the set-up counts in the calling test.
    obs_host::ClearRecord();
    return source;
  }
};

TEST_F(SourceRenderTest, NothingIsDrawnBeforeTheFirstRendering) {
  SourcePtr source = MakeSource(NewElement());
  source->Render(Vect2(10.0f, 20.0f), Vect2(400.0f, 100.0f));
  EXPECT_EQ(obs_host::Recorded().counts.spritesDrawn, 0u);
}

TEST_F(SourceRenderTest, TextureIsScaledByRequestedOverBaseSize) {
  struct Case {
    float baseW, baseH;
    int texW, texH;
    Vect2 position, size;
    float x2, y2;
  };
  // x2 and y2 are the far corner, not a width and height. In the first row x2 = 10 + 240 * (400 /
  // 200) = 490 and y2 = 20 + 60 * (100 / 50) = 140. The texture is larger than the base size
  // there, so it reaches past the 400 x 100 asked for; the sprite is not squeezed to fit.
  const Case cases[] = {
      {200, 50, 240, 60, {10, 20}, {400, 100}, 490, 140},
      {200, 50, 240, 60, {0, 0}, {200, 50}, 240, 60},  // base size: own pixel size
      {32, 32, 64, 32, {-8, 4}, {16, 16}, 24, 20},
      // The quotient first, in single precision: 30 * (10 / 3), not 300 / 3.
      {3, 3, 30, 30, {0, 0}, {10, 10}, 30.0f * (10.0f / 3.0f), 30.0f * (10.0f / 3.0f)},
  };
  for (const Case& c : cases) {
    SourcePtr source = SourceWithTexture(c.baseW, c.baseH, c.texW, c.texH);
    source->Render(c.position, c.size);
    const auto drawn = obs_host::Recorded().spritesDrawn;
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].texture, source->textState.texture);
    EXPECT_EQ(drawn[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(drawn[0].x, c.position.x);
    EXPECT_EQ(drawn[0].y, c.position.y);
    EXPECT_EQ(drawn[0].x2, c.x2);
    EXPECT_EQ(drawn[0].y2, c.y2);
  }
}

TEST_F(SourceRenderTest, TickChangesNothing) {
  // The source holds a texture here, so a Tick that drew anything would show up in the sprite
  // count.
  SourcePtr source = SourceWithTexture(200, 50, 240, 60);
  source->Tick(0.5f);
  source->Tick(-1.0f);
  EXPECT_EQ(obs_host::Recorded().counts.spritesDrawn, 0u);
  EXPECT_EQ(source->GetSize().x, 200.0f);
  EXPECT_TRUE(Sent().empty());
}

// ---------------------------------------------------------------------------
// Scene begin and end

class SourceSceneTest : public PluginTest {};

TEST_F(SourceSceneTest, NoRuntimeMeansNoEndpointAndNoCommand) {
  XElement* data = NewElement();
  SourcePtr source = MakeSource(data);
  source->SceneBegin();
  source->SceneEnd();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(InnerId(data), u"");
  // The size key is missing because scene begin stopped before it measured the text, not just
  // before it sent commands.
  EXPECT_FALSE(data->HasItem(TEXT("baseSizeCX")));
  EXPECT_EQ(InstanceCount(), 0u);
}

TEST_F(SourceSceneTest, FirstSceneBeginMakesTheEndpointAndSendsTheSettings) {
  struct Case {
    bool setAscii;
    int ascii;
    bool expectAsciiCommand;
  };
  // "ASCII" is expected for exactly 1; the value 2 counts as off, just like a missing key.
  const Case cases[] = {{false, 0, false}, {true, 1, true}, {true, 2, false}};
  Load();
  for (const Case& c : cases) {
    XElement* data = NewElement();
    if (c.setAscii) data->SetInt(TEXT("usingASCII"), c.ascii);
    SourcePtr source = MakeSource(data);
    engine_probe::Clear();

    source->SceneBegin();

    const std::u16string id = InnerId(data);
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(HasLiveEntry(id));
    // The order is part of the check: the platform comes first, then the window is announced with
    // "init:", then the optional "ASCII", then the settings, and "start:" is last, when the engine
    // has all it needs for this id.
    Commands expected = {u"setPlatform:1", u"init:" + id};
    if (c.expectAsciiCommand) expected.push_back(u"ASCII");
    expected.push_back(u"Set:" + id + DefaultPayloadTail());
    expected.push_back(u"start:" + id);
    EXPECT_EQ(Sent(), expected) << "usingASCII " << c.ascii;

    // The measured size is stored, but the object keeps its own until reload.
    EXPECT_GE(data->GetFloat(TEXT("baseSizeCX")), 32.0f);
    EXPECT_GE(data->GetFloat(TEXT("baseSizeCY")), 48.0f);
    EXPECT_EQ(source->GetSize().x, 32.0f);
    // Scene begin wrote the measured size into the element only, so this reload is what brings it
    // into GetSize().
    source->ReloadSettings();
    EXPECT_EQ(source->GetSize().x, data->GetFloat(TEXT("baseSizeCX")));
  }
}

TEST_F(SourceSceneTest, LaterSceneBeginReusesTheEndpoint) {
  Load();
  XElement* data = NewElement();
  // Switched on so that a repeated set-up would also show an extra "ASCII" command in the
  // comparison below.
  data->SetInt(TEXT("usingASCII"), 1);
  SourcePtr source = MakeSource(data);
  source->SceneBegin();
  const std::u16string id = InnerId(data);
  engine_probe::Clear();

  source->SceneEnd();
  source->SceneBegin();
  source->SceneEnd();

  // The later scene begin sends "start:" alone. The platform, "init:", "ASCII" and "Set:" commands
  // belong to making an endpoint and must not be repeated for one that is still live.
  EXPECT_EQ(Sent(), (Commands{u"stop:" + id, u"start:" + id, u"stop:" + id}));
  EXPECT_EQ(InnerId(data), id);
  EXPECT_EQ(InstanceCount(), 1u);
}

TEST_F(SourceSceneTest, SceneEndWithoutALiveWindowSendsNothing) {
  Load();
  // No entry at all.
  XElement* none = NewElement();
  SourcePtr unbound = MakeSource(none);
  unbound->SceneEnd();
  // An entry whose window could not be made.
  XElement* failed = NewElement();
  SourcePtr windowless = MakeSource(failed);
  // Fails the next window creation, so it has to stand directly before the scene begin it is meant
  // for.
  Win32Layer_FailWindowCreation(1);
  windowless->SceneBegin();
  // "0" is the id stored when no window could be made. It is not empty, so an empty check on the
  // id cannot tell whether there is an endpoint.
  ASSERT_EQ(InnerId(failed), u"0");
  engine_probe::Clear();
  windowless->SceneEnd();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SourceSceneTest, FailedWindowCreationStillGoesThroughAndRetriesLater) {
  Load();
  XElement* data = NewElement();
  SourcePtr source = MakeSource(data);
  Win32Layer_FailWindowCreation(1);
  source->SceneBegin();
  EXPECT_EQ(InnerId(data), u"0");
  Commands sent = Sent();
  ASSERT_FALSE(sent.empty());
  // A missing window does not cut scene begin short: the start command goes out with id 0 and the
  // measured size is still stored.
  EXPECT_EQ(sent.back(), u"start:0");
  EXPECT_TRUE(data->HasItem(TEXT("baseSizeCX")));

  engine_probe::Clear();
  // The id "0" is not taken for a live endpoint, so this call goes through the whole set-up again
  // and replaces it.
  source->SceneBegin();
  const std::u16string id = InnerId(data);
  EXPECT_NE(id, u"0");
  EXPECT_EQ(Sent(), (Commands{u"setPlatform:1", u"init:" + id, u"Set:" + id + DefaultPayloadTail(),
                              u"start:" + id}));
}

// A window that was closed is no endpoint: the next scene begin makes one.
// The scene that started it still ends with "stop:", so the engine's start
// and stop stay paired.
TEST_F(SourceSceneTest, ClosedWindowGetsANewEndpoint) {
  Load();
  XElement* data = NewElement();
  SourcePtr source = MakeSource(data);
  source->SceneBegin();
  const std::u16string oldId = InnerId(data);
  SendMessageW(WindowOf(oldId), WM_CLOSE, 0, 0);
  engine_probe::Clear();

  source->SceneEnd();
  source->SceneBegin();
  const std::u16string id = InnerId(data);
  EXPECT_NE(id, oldId);
  EXPECT_EQ(Sent(), (Commands{u"stop:" + oldId, u"setPlatform:1", u"init:" + id,
                              u"Set:" + id + DefaultPayloadTail(), u"start:" + id}));
  // The entry of the closed window stays in the registry beside the new one, which is how the
  // earlier scene end could still name the old id.
  EXPECT_EQ(InstanceCount(), 2u);
}

// Anyone can send WM_DESTROY or WM_NCDESTROY to a live window; the window
// stays, and so does the endpoint: the next scene begin restarts it under
// its id, and unload still takes the window down.
TEST_F(SourceSceneTest, SentDestroyMessagesLeaveTheEndpointLive) {
  Load();
  std::vector<HWND> windows;
  for (const UINT message : {WM_DESTROY, WM_NCDESTROY}) {
    XElement* data = NewElement();
    SourcePtr source = MakeSource(data);
    source->SceneBegin();
    const std::u16string id = InnerId(data);
    const HWND window = WindowOf(id);
    ASSERT_NE(window, nullptr);
    windows.push_back(window);
    EXPECT_EQ(SendMessageW(window, message, 0, 0), 0);
    ASSERT_TRUE(IsWindow(window));
    engine_probe::Clear();

    source->SceneEnd();
    source->SceneBegin();

    EXPECT_EQ(Sent(), (Commands{u"stop:" + id, u"start:" + id})) << "message " << message;
    EXPECT_EQ(InnerId(data), id);
    EXPECT_EQ(WindowOf(id), window);
  }

  plugin_.Unload();
  for (HWND window : windows) EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Win32Layer_LiveWindowCount(), 0);
}

// The engine may close a window while it is still being announced, before
// its entry exists; it is no endpoint either.
TEST_F(SourceSceneTest, WindowClosedWhileBeingAnnouncedGetsANewEndpoint) {
  Load();
  XElement* data = NewElement();
  SourcePtr source = MakeSource(data);
  bool closeOnInit = true;
  engine_probe::SetHandler([&closeOnInit](const std::u16string& command) {
    if (closeOnInit && command.rfind(u"init:", 0) == 0) {
      // Cuts off the five characters of "init:". The id is made of ASCII digits, so copying its
      // UTF-16 units into a narrow string for stoi loses nothing.
      const std::u16string id = command.substr(5);
      // The window is looked up by its id in the Win32 layer, since the registry has no entry for
      // it while "init:" is being handled.
      SendMessageW(Win32Layer_WindowFromId(std::stoi(std::string(id.begin(), id.end()))),
                   WM_CLOSE, 0, 0);
    }
    return 0;
  });
  source->SceneBegin();
  const std::u16string oldId = InnerId(data);
  // Holds whether the registry gives a null handle or one that is no longer a window, because
  // IsWindow is false for both.
  ASSERT_FALSE(IsWindow(WindowOf(oldId)));
  // The handler stays installed and reads this flag by reference, so clearing it is enough to let
  // the second window live.
  closeOnInit = false;
  engine_probe::Clear();

  source->SceneBegin();
  const std::u16string id = InnerId(data);
  EXPECT_NE(id, oldId);
  EXPECT_EQ(Sent(), (Commands{u"setPlatform:1", u"init:" + id, u"Set:" + id + DefaultPayloadTail(),
                              u"start:" + id}));
  EXPECT_TRUE(IsWindow(WindowOf(id)));
}

// A host that replaces a source's settings wholesale (OBS's Defaults, undo,
// a remote control) calls ReloadSettings; the engine must then hear of what
// changed. What the engine wrote itself, or keys it does not read, send
// nothing, and neither does an unbound source.
TEST_F(SourceSceneTest, ReloadSendsTheEngineSettingsTheHostChanged) {
  Load();
  XElement* data = NewElement();
  SourcePtr source = MakeSource(data);
  source->SceneBegin();
  const std::u16string id = InnerId(data);
  const HWND window = WindowOf(id);
  const std::u16string tail = DefaultPayloadTail();
  const std::u16string withRoom = tail.substr(0, tail.find(u"{|}{|}$user$")) + u"{|}r2" +
                                  tail.substr(tail.find(u"{|}{|}$user$") + 3);
  struct Case {
    const char* what;
    std::function<void()> change;
    Commands expected;
  };
  const Case cases[] = {
      {"nothing", [] {}, {}},
      {"the engine's own writes",
       [&] {
         test_support::SendWide(window, 102, u"room_name|r1");
         test_support::SendWide(window, 101, u"show_second|4");
         test_support::SendWide(window, 102, u"room_name|");  // refused: nothing written
         SendMessageW(window, MessageUseUtf16, 0, 0);
       },
       {}},
      {"keys the engine does not read",
       [&] {
         data->SetFloat(TEXT("baseSizeCX"), 99.0f);
         data->SetInt(TEXT("RandomForeColor"), -1);
         data->SetString(TEXT("something_else"), TEXT("x"));
       },
       {}},
      {"a value",
       [&] {
         data->SetInt(TEXT("show_second"), 10);
         data->SetString(TEXT("room_name"), TEXT("r2"));
       },
       {u"Set:" + id + withRoom}},
      {"the encoding", [&] { data->SetInt(TEXT("usingASCII"), 1); }, {u"ASCII", u"Set:" + id + withRoom}},
      {"removed keys",
       [&] {
         data->RemoveItem(TEXT("room_name"));
         data->RemoveItem(TEXT("usingASCII"));
       },
       {u"Set:" + id + tail}},
  };
  for (const Case& c : cases) {
    c.change();
    engine_probe::Clear();
    source->ReloadSettings();
    EXPECT_EQ(Sent(), c.expected) << c.what;
    engine_probe::Clear();
    source->ReloadSettings();
    EXPECT_TRUE(Sent().empty()) << c.what << ": sent again";
  }

  // A source without an endpoint of its own tells nobody.
  XElement* copyData = CopyOf(data);
  SourcePtr copy = MakeSource(copyData);
  copyData->SetString(TEXT("room_name"), TEXT("elsewhere"));
  engine_probe::Clear();
  copy->ReloadSettings();
  EXPECT_TRUE(Sent().empty());
}

// A registry that cannot grow must not throw into the host. The window it
// could not take is gone again, so it is not started: no "stop:" could
// follow, since scene end finds no entry.
TEST_F(SourceSceneTest, RegistryOutOfStorageIsLoggedAndSurvived) {
  Load();
  XElement* data = NewElement();
  SourcePtr source = MakeSource(data);
  // Armed after MakeSource, whose own storage would otherwise use up the failure before the
  // registry asks for any.
  obs_host::FailAllocations(1);
  source->SceneBegin();
  EXPECT_FALSE(obs_host::Recorded().warnings.empty());
  EXPECT_EQ(InstanceCount(), 0u);
  const std::u16string id = InnerId(data);
  // The sequence ends after "init:", with neither "Set:" nor "start:" for a window that is already
  // gone.
  EXPECT_EQ(Sent(), (Commands{u"setPlatform:1", u"init:" + id}));
  EXPECT_FALSE(IsWindow(Win32Layer_WindowFromId(std::stoi(std::string(id.begin(), id.end())))));
  // Neither call may crash or throw while the settings name an id that has no entry.
  source->PrepareFrame();
  source->SceneEnd();

  engine_probe::Clear();
  // The armed failure is spent by now, so the same source recovers with a new window and id.
  source->SceneBegin();
  const std::u16string renewed = InnerId(data);
  EXPECT_NE(renewed, id);
  EXPECT_EQ(Sent().back(), u"start:" + renewed);
}

// ---------------------------------------------------------------------------
// Frames

class SourceFrameTest : public PluginTest {
 protected:
  // Gives a source that has a registry entry. Load() must have run before, and the commands of
  // this scene begin stay in the record.
  SourcePtr BoundSource(XElement* data) {
    SourcePtr source = MakeSource(data);
    source->SceneBegin();
    return source;
  }
};

TEST_F(SourceFrameTest, RandomColourIsTakenEveryFrameAndKeptWhenSwitchedOff) {
  Load();
  XElement* data = NewElement();
  data->SetInt(TEXT("color"), -28672);
  SourcePtr source = BoundSource(data);

  source->PrepareFrame();
  EXPECT_EQ(source->textState.color, -28672) << "off: the colour setting";

  data->SetInt(TEXT("RandomColor"), 1);
  // The switch works without a reload: each frame reads the random colour keys straight from the
  // element, unlike fontSize, which waits for ReloadSettings.
  source->PrepareFrame();
  EXPECT_EQ(source->textState.color, -1) << "no random colour yet: white";

  // The cast is needed because 0xFF808080, an opaque grey, lies above the largest int, and
  // settings store signed values.
  data->SetInt(TEXT("RandomForeColor"), static_cast<int>(0xFF808080u));
  source->PrepareFrame();
  EXPECT_EQ(source->textState.color, static_cast<int>(0xFF808080u));

  data->SetInt(TEXT("RandomColor"), 0);
  source->PrepareFrame();
  EXPECT_EQ(source->textState.color, static_cast<int>(0xFF808080u)) << "kept until reload";
  source->ReloadSettings();
  EXPECT_EQ(source->textState.color, -28672);
}

TEST_F(SourceFrameTest, ASourceWithAnEntryRedrawsEveryFrame) {
  Load();
  SourcePtr source = BoundSource(NewElement());
  obs_host::ClearRecord();
  source->PrepareFrame();
  source->PrepareFrame();
  source->PrepareFrame();
  // A redraw either fills the existing texture or makes a new one, so the two counts are added.
  // Three frames give three even though no comment arrived between them.
  EXPECT_EQ(obs_host::Recorded().counts.imagesSet + obs_host::Recorded().counts.texturesCreated,
            3u);
}

TEST_F(SourceFrameTest, ASourceWithoutAnEntryRendersOnlyOnceAfterLoad) {
  SourcePtr first = MakeSource(NewElement());
  SourcePtr second = MakeSource(NewElement());
  first->PrepareFrame();
  second->PrepareFrame();
  first->PrepareFrame();
  EXPECT_NE(first->textState.texture, nullptr);
  // The single rendering after load is shared by all sources, not granted to each: the first
  // source used it up, so the second has nothing to draw.
  EXPECT_EQ(second->textState.texture, nullptr);
  EXPECT_EQ(PixelsOf(*first), ReferencePixels(first->textState, Text(defaultHint)));
}

// One currentText serves every source; a source whose entry has no text
// shows what it itself last drew (the hint before its first text), never
// the comment another source (another room) just put there.
TEST_F(SourceFrameTest, EachSourceShowsItsOwnTextOrTheHint) {
  Load();
  XElement* firstData = NewElement();
  XElement* secondData = NewElement();
  SourcePtr first = BoundSource(firstData);
  SourcePtr second = BoundSource(secondData);
  const HWND firstWindow = WindowOf(InnerId(firstData));
  const HWND secondWindow = WindowOf(InnerId(secondData));
  // The expected pixels are made before any comment is sent, because ReferencePixels puts its own
  // text into the shared currentText for a moment.
  const std::vector<uint8_t> hint = ReferencePixels(second->textState, Text(defaultHint));
  const std::vector<uint8_t> firstComment = ReferencePixels(first->textState, u"第一个房间的弹幕");
  const std::vector<uint8_t> secondComment = ReferencePixels(second->textState, u"second");

  ASSERT_EQ(SendComment(firstWindow, u"  第一个房间的弹幕 "), 0);
  first->PrepareFrame();
  second->PrepareFrame();
  EXPECT_EQ(PixelsOf(*first), firstComment) << "own text, spaces cut at both ends";
  EXPECT_EQ(PixelsOf(*second), hint) << "no text of its own yet";

  ASSERT_EQ(SendComment(secondWindow, u"second"), 0);
  second->PrepareFrame();
  first->PrepareFrame();
  EXPECT_EQ(PixelsOf(*second), secondComment);
  EXPECT_EQ(PixelsOf(*first), firstComment);

  // Empty texts for both, drawn in either order: each keeps its own comment.
  ASSERT_EQ(SendComment(firstWindow, u""), 0);
  ASSERT_EQ(SendComment(secondWindow, u""), 0);
  // Both orders are needed because whichever source draws first leaves its text in currentText,
  // and the one drawn later must not pick that up.
  for (const bool firstFirst : {false, true}) {
    MiravoQuendoImage& earlier = firstFirst ? *first : *second;
    MiravoQuendoImage& later = firstFirst ? *second : *first;
    earlier.PrepareFrame();
    later.PrepareFrame();
    EXPECT_EQ(PixelsOf(*first), firstComment) << "first drawn first: " << firstFirst;
    EXPECT_EQ(PixelsOf(*second), secondComment) << "first drawn first: " << firstFirst;
  }
}

// Another thread changes the shared text while this one draws, as another
// source's frame may: each frame draws from the copy it took under the lock
// (a sanitizer build sees any unlocked read).
TEST_F(SourceFrameTest, SharedTextMayChangeWhileAFrameDraws) {
  SourcePtr source = MakeSource(NewElement());
  std::atomic<bool> done{false};
  std::thread writer([&done] {
    for (int i = 0; !done.load(); ++i) {
      PluginGuard guard(PluginLock());
      moduleState.currentText = i % 2 ? TEXT("短") : TEXT("a longer comment 弹幕");
      moduleState.textureDirty = 1;
    }
  });
  bool drawn = true;
  for (int i = 0; i < 20; ++i) {
    source->PrepareFrame();
    drawn = drawn && source->textState.texture != nullptr;
  }
  done = true;
  writer.join();
  EXPECT_TRUE(drawn);
}

// An empty text leaves the display as the source's last text left it: a
// comment stays, and a text of spaces, which cuts to nothing, stays cleared.
TEST_F(SourceFrameTest, EmptyTextKeepsWhatTheSourceLastShowed) {
  struct Case {
    std::u16string before;
    std::u16string shown;
  };
  const Case cases[] = {{u"主播好", u"主播好"}, {u" ", u""}};
  Load();
  for (const Case& c : cases) {
    XElement* data = NewElement();
    SourcePtr source = BoundSource(data);
    const HWND window = WindowOf(InnerId(data));
    // Rendered from the text expected after cutting, so a comment of one space is compared with an
    // empty picture and not with the hint.
    const std::vector<uint8_t> expected = ReferencePixels(source->textState, c.shown);
    ASSERT_EQ(SendComment(window, c.before), 0);
    source->PrepareFrame();
    ASSERT_EQ(PixelsOf(*source), expected);

    ASSERT_EQ(SendComment(window, u""), 0);
    source->PrepareFrame();
    // The second frame checks that the display also holds once the empty text has been dealt with.
    source->PrepareFrame();
    EXPECT_EQ(PixelsOf(*source), expected) << obs_host::ToUtf8(c.before);
    EXPECT_EQ(CurrentText(), c.shown);
  }
}

// The host may run the scene calls and the window procedure on one thread
// and the frames on another. Both run here at once; a thread-sanitizer build
// checks that everything they share is serialised.
TEST_F(SourceFrameTest, FramesRunBesideSceneCallsAndMessages) {
  Load();
  XElement* data = NewElement();
  data->SetInt(TEXT("RandomColor"), 1);
  SourcePtr source = MakeSource(data);
  constexpr int kRounds = 100;
  std::atomic<bool> bound{false};

  std::thread sceneThread([&] {
    source->SceneBegin();
    HWND window = WindowOf(InnerId(data));
    bound = true;
    for (int i = 0; i < kRounds; ++i) {
      SendComment(window, u"comment " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
      const std::u16string size = u"fontSize|" + std::u16string(1, static_cast<char16_t>(u'2' + i % 5)) + u"0";
      test_support::SendWide(window, 101, size);
      test_support::SendWide(window, 203, i % 2 ? u"8421504" : u"255");
      if (i % 10 == 0) source->ReloadSettings();
    }
    source->SceneEnd();
  });
  std::thread frameThread([&] {
    for (int i = 0; i < kRounds || !bound; ++i) {
      source->PrepareFrame();
      source->Render(Vect2(0, 0), source->GetSize());
    }
  });
  sceneThread.join();
  frameThread.join();

  source->PrepareFrame();
  EXPECT_EQ(CurrentText(), u"comment " + std::u16string(1, static_cast<char16_t>(u'a' + (kRounds - 1) % 26)));
  EXPECT_EQ(source->textState.color, static_cast<int>(0xFF808080u));
}

// ---------------------------------------------------------------------------
// Destruction

class SourceDestroyTest : public PluginTest {};

// A source's settings may name another source's endpoint: a copy carries its
// original's "innerId", and a scene saved by an earlier run holds window ids
// that this run may have given to other sources. Destroying such a source
// retires its own endpoints only.
TEST_F(SourceDestroyTest, RetiresOnlyTheSourcesOwnEndpointsAndForgetsTheElement) {
  Load();
  XElement* firstData = NewElement();
  XElement* secondData = NewElement();
  SourcePtr first = MakeSource(firstData);
  SourcePtr second = MakeSource(secondData);
  first->SceneBegin();
  second->SceneBegin();
  const std::u16string firstId = InnerId(firstData);
  const std::u16string secondId = InnerId(secondData);
  ASSERT_NE(firstId, secondId);

  firstData->SetString(TEXT("innerId"), secondId.c_str());
  engine_probe::Clear();
  first.reset();

  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(HasLiveEntry(secondId)) << "another source's endpoint stays live";
  EXPECT_FALSE(HasLiveEntry(firstId));
  EXPECT_TRUE(HasLiveEntry(firstId + u".delete"));
  {
    PluginGuard guard(PluginLock());
    for (const InstanceEntry* e = instanceList.first; e != instanceList.last; ++e)
      EXPECT_NE(e->data, firstData) << obs_host::ToUtf8(Text(e->innerId));
  }
  // A settings message to the old window writes nowhere.
  test_support::SendWide(WindowOf(firstId + u".delete"), 101, u"fontSize|12");
  EXPECT_FALSE(firstData->HasItem(TEXT("fontSize")));

  // The other source goes on with its endpoint.
  engine_probe::Clear();
  second->SceneEnd();
  second->SceneBegin();
  EXPECT_EQ(Sent(), (Commands{u"stop:" + secondId, u"start:" + secondId}));

  // Made again from its settings within the run, the source gets an
  // endpoint of its own: the retired one answers to no id.
  firstData->SetString(TEXT("innerId"), firstId.c_str());
  SourcePtr again = MakeSource(firstData);
  engine_probe::Clear();
  again->SceneBegin();
  const std::u16string renewed = InnerId(firstData);
  EXPECT_NE(renewed, firstId);
  EXPECT_NE(renewed, secondId);
  EXPECT_EQ(Sent().front(), u"setPlatform:1");
  EXPECT_EQ(Sent().back(), u"start:" + renewed);
}

// ---------------------------------------------------------------------------
// Binding: a source's own endpoint

class SourceBindingTest : public PluginTest {};

// A copy of a bound source's settings (a host's copy and paste), or settings
// whose saved "innerId" this run gave to another source: the source makes
// an endpoint of its own, and the two never share comments, settings
// messages, scene calls or their end.
TEST_F(SourceBindingTest, AnIdOfAnotherSourcesEndpointGivesAnEndpointOfItsOwn) {
  Load();
  XElement* originalData = NewElement();
  originalData->SetString(TEXT("room_name"), TEXT("original"));
  SourcePtr original = MakeSource(originalData);
  original->SceneBegin();
  const std::u16string originalId = InnerId(originalData);
  const HWND originalWindow = WindowOf(originalId);
  ASSERT_NE(originalWindow, nullptr);

  XElement* copyData = CopyOf(originalData);
  ASSERT_EQ(InnerId(copyData), originalId);
  SourcePtr copy = MakeSource(copyData);
  // Not bound yet: nothing of the original's reaches it.
  ASSERT_EQ(SendComment(originalWindow, u"原来的弹幕"), 0);
  original->PrepareFrame();
  copy->PrepareFrame();
  EXPECT_EQ(CurrentText(), u"原来的弹幕");
  engine_probe::Clear();
  copy->SceneEnd();
  EXPECT_TRUE(Sent().empty()) << "the copy's scene end stopped the original";

  copy->SceneBegin();
  const std::u16string copyId = InnerId(copyData);
  EXPECT_NE(copyId, originalId);
  EXPECT_EQ(Sent(), (Commands{u"setPlatform:1", u"init:" + copyId,
                              u"Set:" + copyId + u"{|}宋体{|}-28672{|}56{|}100{|}-16777216{|}0{|}0{|}0{|}0{|}0{|}0{|}0{|}100{|}"
                                                 u"-8355712{|}2{|}original{|}$user$:$content${|}缘分弹幕随机上电视啦{|}10{|}3{|}1{|}0{|}0{|}{|}0{|}0",
                              u"start:" + copyId}));
  EXPECT_EQ(InnerId(originalData), originalId);

  // Each shows its own comment; the copy's settings messages write its own.
  ASSERT_EQ(SendComment(WindowOf(copyId), u"副本的弹幕"), 0);
  test_support::SendWide(WindowOf(copyId), 102, u"room_name|copy");
  original->PrepareFrame();
  EXPECT_EQ(CurrentText(), u"原来的弹幕");
  copy->PrepareFrame();
  EXPECT_EQ(CurrentText(), u"副本的弹幕");
  EXPECT_EQ(Text(originalData->GetString(TEXT("room_name"))), u"original");
  EXPECT_EQ(Text(copyData->GetString(TEXT("room_name"))), u"copy");

  // Removing the copy leaves the original live.
  engine_probe::Clear();
  copy->SceneEnd();
  copy.reset();
  EXPECT_EQ(Sent(), (Commands{u"stop:" + copyId}));
  EXPECT_TRUE(HasLiveEntry(originalId));
  ASSERT_EQ(SendComment(originalWindow, u"还在"), 0);
  original->PrepareFrame();
  EXPECT_EQ(CurrentText(), u"还在");
  engine_probe::Clear();
  original->SceneEnd();
  EXPECT_EQ(Sent(), (Commands{u"stop:" + originalId}));
}

// ---------------------------------------------------------------------------
// The host's view: a registered class, scene begin, frames, a comment.

TEST_F(PluginTest, HostStoryFromEmptySettingsToADrawnComment) {
  Load();
  const obs_host::SourceClass* sourceClass = obs_host::FindClass(u"Miravo随机弹幕");
  ASSERT_NE(sourceClass, nullptr);
  XElement* element = NewElement(TEXT("弹幕"));
  XElement* data = element->CreateElement(TEXT("data"));
  ImageSource* created = sourceClass->create(data);
  ASSERT_NE(created, nullptr);
  // Takes ownership for clean-up and gives access to textState. The calls below still go through
  // the ImageSource pointer, as they would from a host.
  SourcePtr source(static_cast<MiravoQuendoImage*>(created));

  created->SceneBegin();
  const std::u16string id = InnerId(data);
  EXPECT_EQ(Sent(), (Commands{u"setPlatform:1", u"init:" + id, u"Set:" + id + DefaultPayloadTail(),
                              u"start:" + id}));

  // Without this reload GetSize() would still give the 32 x 32 fallback and not the size scene
  // begin measured.
  created->ReloadSettings();
  const Vect2 size = created->GetSize();
  created->PrepareFrame();
  created->Render(Vect2(0, 0), size);
  // This is a copy of the record, so it has to be read again after the next Render. Nothing is
  // cleared in between, which is why two sprites are expected then.
  auto drawn = obs_host::Recorded().spritesDrawn;
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(PixelsOf(*source), ReferencePixels(source->textState, Text(defaultHint)));

  ASSERT_EQ(SendComment(Win32Layer_WindowFromId(std::stoi(std::string(id.begin(), id.end()))),
                        u"主播好"),
            0);
  created->PrepareFrame();
  created->Render(Vect2(0, 0), size);
  drawn = obs_host::Recorded().spritesDrawn;
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].texture, source->textState.texture);
  EXPECT_EQ(PixelsOf(*source), ReferencePixels(source->textState, u"主播好"));
  EXPECT_EQ(CurrentText(), u"主播好");
}

}  // namespace
}  // namespace source_test
