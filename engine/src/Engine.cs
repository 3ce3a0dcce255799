// The engine behind Quendo.Quendo.Command: it takes the plug-in's commands,
// keeps every source's settings, follows the source's room and, between
// "start:" and "stop:", has the source's timer thread send it comments.
// "ShowForm:" is the settings form. A room is a file, a chat channel or a
// Bilibili live or Douyu room (Rooms.cs); a streaming platform's gifts and
// toolbox are left out.
using System;
using System.Collections.Generic;

namespace Quendo
{
    sealed class Engine
    {
        const string SetPlatformKeyword = "setPlatform:";
        const string InitKeyword = "init:";
        const string AsciiKeyword = "ASCII";
        const string SetKeyword = "Set:";
        const string StartKeyword = "start:";
        const string StopKeyword = "stop:";
        const string ShowFormKeyword = "ShowForm:";
        const string QuitKeyword = "quit";
        // The room-file platform, the only one here.
        const string RoomFilePlatform = "1";

        sealed class Source
        {
            public readonly SharedSettings Settings = new SharedSettings();
            public SourceRunner Runner;
        }

        public static readonly Engine Instance = new Engine();

        readonly object gate = new object();  // guards sources
        readonly Dictionary<int, Source> sources = new Dictionary<int, Source>();
        bool lastWasAscii;
        public readonly MessageChannel Channel = new MessageChannel();

        public int Command(string command)
        {
            Channel.Trace = Environment.GetEnvironmentVariable("QUENDO_TRACE") == "1";
            // The text mode follows the plug-in's flag, which is already set
            // when the command arrives: "ASCII" turns it on, a "Set:" without
            // "ASCII" right before it off. Lines still queued go out after
            // that, in the mode the plug-in now decodes by.
            bool isAscii = command == AsciiKeyword;
            if (isAscii) Channel.AsciiMode = true;
            if (command.StartsWith(SetKeyword, StringComparison.Ordinal) && !lastWasAscii)
                Channel.AsciiMode = false;
            lastWasAscii = isAscii;
            Channel.BeginCommand();

            if (Channel.Trace)
            {
                int? about = null;
                foreach (string keyword in new[] { InitKeyword, StartKeyword, StopKeyword, ShowFormKeyword, SetKeyword })
                {
                    if (!command.StartsWith(keyword, StringComparison.Ordinal)) continue;
                    about = TextRules.IdPrefix(command.Substring(keyword.Length));
                    break;
                }
                Channel.Log("command: " + command, about);
            }
            return Dispatch(command);
        }

        int Dispatch(string command)
        {
            if (Is(command, SetPlatformKeyword)) SetPlatform(Argument(command, SetPlatformKeyword));
            else if (Is(command, InitKeyword)) Init(Argument(command, InitKeyword));
            else if (command == AsciiKeyword) { }  // the text mode only, above
            else if (Is(command, SetKeyword)) Set(Argument(command, SetKeyword));
            else if (Is(command, StartKeyword)) Start(Argument(command, StartKeyword));
            else if (Is(command, StopKeyword)) Stop(Argument(command, StopKeyword));
            else if (Is(command, ShowFormKeyword)) return ShowForm(Argument(command, ShowFormKeyword));
            else if (command == QuitKeyword) Quit();
            else Channel.Log("Quendo Command: unknown command \"" + TextRules.Clip(command, 64) + "\" ignored");
            return 0;
        }

        static bool Is(string command, string keyword)
        {
            return command.StartsWith(keyword, StringComparison.Ordinal);
        }

        static string Argument(string command, string keyword)
        {
            return command.Substring(keyword.Length);
        }

        int? SourceId(string command, string idText)
        {
            int id;
            if (TextRules.TryParseInt32(idText, out id)) return id;
            Channel.Log("Quendo " + command + ": \"" + TextRules.Clip(idText, 64) + "\" is not a source id; ignored");
            return null;
        }

        Source SourceOf(int id)
        {
            lock (gate)
            {
                Source source;
                if (!sources.TryGetValue(id, out source))
                {
                    source = new Source();
                    sources.Add(id, source);
                }
                return source;
            }
        }

        void SetPlatform(string code)
        {
            if (code != RoomFilePlatform)
            {
                Channel.Log("Quendo setPlatform: platform code \"" + TextRules.Clip(code, 64) +
                            "\" is unknown; ignored (1 is the room-file platform)");
            }
        }

        void Init(string idText)
        {
            int? id = SourceId("init", idText);
            if (id == null) return;
            SourceOf(id.Value);
            Channel.Announce(id.Value);
        }

        void Set(string payload)
        {
            int id;
            string problem;
            EngineSettings settings = EngineSettings.ParsePayload(payload, out id, out problem);
            if (settings == null)
            {
                Channel.Log("Quendo Set: " + problem + "; the source keeps its previous settings",
                            TextRules.IdPrefix(payload));
                return;
            }
            StoreSettings(id, settings);
        }

        // A running source takes new settings at once.
        void StoreSettings(int id, EngineSettings settings)
        {
            lock (gate)
            {
                Source source = SourceOf(id);
                source.Settings.Set(settings);
                if (source.Runner != null) source.Runner.SettingsChanged();
            }
        }

        void Start(string idText)
        {
            int? id = SourceId("start", idText);
            if (id == null) return;
            lock (gate)
            {
                Source source = SourceOf(id.Value);
                if (source.Runner != null) return;  // already picking
                source.Runner = new SourceRunner(id.Value, source.Settings, Channel);
            }
        }

        void Stop(string idText)
        {
            int? id = SourceId("stop", idText);
            if (id == null) return;
            var runners = new List<SourceRunner>();
            lock (gate)
            {
                Source source;
                if (!sources.TryGetValue(id.Value, out source) || source.Runner == null) return;
                runners.Add(source.Runner);
                source.Runner = null;
            }
            StopRunners(runners);
        }

        // Waits for the runners while sent messages are let through.
        static void StopRunners(List<SourceRunner> runners)
        {
            foreach (SourceRunner runner in runners) runner.RequestStop();
            foreach (SourceRunner runner in runners) PumpingWait.Join(runner.Thread);
        }

        int ShowForm(string idText)
        {
            int? found = SourceId("ShowForm", idText);
            if (found == null) return FormResult.Failed;
            int id = found.Value;
            EngineSettings current = SourceOf(id).Settings.Get();
            FormResult result = FormFaces.Show(current, Channel.AsciiMode,
                                                  note => Channel.Log("Quendo ShowForm: " + note, id));
            switch (result.Outcome)
            {
                case FormResult.Applied:
                    break;
                case FormResult.Cancelled:
                    Channel.Log("Quendo ShowForm: cancelled" +
                                (string.IsNullOrEmpty(result.Problem) ? "" : " (" + result.Problem + ")"), id);
                    return FormResult.Cancelled;
                default:
                    Channel.Log("Quendo ShowForm: " + result.Problem + "; settings not applied", id);
                    return result.Outcome;
            }
            if (result.UsingAscii != null)
                Channel.SendSwitch(id, result.UsingAscii == 1 ? MessageChannel.MessageUseAnsi
                                                              : MessageChannel.MessageUseUtf16);
            StoreSettings(id, result.Settings);
            WriteSettings(id, result.Settings);
            return FormResult.Applied;
        }

        // Every setting back into the source's settings element.
        void WriteSettings(int id, EngineSettings settings)
        {
            foreach (SettingField field in EngineSettings.Fields)
            {
                int code;
                string value;
                if (field.Kind == SettingKind.Text)
                {
                    code = MessageChannel.CopyDataSetString;
                    value = settings.Text(field);
                    // The plug-in stores no empty value: an emptied text
                    // keeps what the settings element had.
                    if (string.IsNullOrEmpty(value)) continue;
                }
                else
                {
                    code = field.Kind == SettingKind.Color ? MessageChannel.CopyDataSetColor
                                                           : MessageChannel.CopyDataSetInt;
                    value = TextRules.Decimal(settings.Integer(field));
                }
                Channel.SendText(id, code, field.Key + "|" + value);
            }
        }

        void Quit()
        {
            // Connections end now, not after the last source has.
            Rooms.CloseAll();
            var runners = new List<SourceRunner>();
            lock (gate)
            {
                foreach (Source source in sources.Values)
                    if (source.Runner != null) runners.Add(source.Runner);
            }
            StopRunners(runners);
            lock (gate)
            {
                sources.Clear();
            }
            lastWasAscii = false;
            Channel.Reset();
        }
    }
}
