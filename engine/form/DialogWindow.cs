// The settings dialog's window: four tabs of fields, the hint preview, and the
// buttons. A refused value is marked beside its field and keeps the dialog
// open; a value that came in outside its range opens clamped and marked.
using System;
using System.Collections.Generic;
using System.Drawing;
using System.Windows.Forms;

namespace Quendo.Form
{
    internal sealed class DialogWindow : System.Windows.Forms.Form
    {
        public const string Title = "随机弹幕设置";

        // Captions as wide as the longest with its range ("从最新几条中抽取（0-1000000）").
        const int CaptionX = 14, CaptionWidth = 220, InputX = 240, InputWidth = 200;
        const int MessageX = 448, MessageWidth = 262, RowHeight = 36, FirstRowY = 14;

        static readonly Color ProblemColor = Color.FromArgb(200, 0, 0);
        static readonly Color NoticeColor = Color.FromArgb(170, 90, 0);
        static readonly Color HintColor = Color.FromArgb(96, 96, 96);
        // The forms of a room name, beside the room field.
        const string RoomHint = "文件名，或 irc(s)://主机[:端口]/#频道、\ntwitch:频道、bilibili:房间号、douyu:房间号";
        const string BackupServerHint = "B 站直播间改用 TCP 连接读弹幕\n（网络挡住 WebSocket 时）";

        readonly TabControl tabs = new TabControl();
        readonly HintPreview preview = new HintPreview();
        readonly Label status = new Label();
        readonly Button accept = new Button();
        readonly Button cancel = new Button();
        readonly List<FieldEditor> editors = new List<FieldEditor>();
        readonly Dictionary<FieldEditor, TabPage> pageOf = new Dictionary<FieldEditor, TabPage>();
        readonly List<string> families;
        int nextTabIndex;

        // The values to write when the dialog was accepted, every setting as text.
        public Dictionary<string, string> Chosen { get; private set; }

        public DialogWindow(IDictionary<string, string> settings, ICollection<string> clamped, List<string> fontFamilies)
        {
            families = fontFamilies;
            Text = Title;
            FormBorderStyle = FormBorderStyle.FixedDialog;
            MaximizeBox = false;
            MinimizeBox = false;
            StartPosition = FormStartPosition.CenterScreen;
            ShowInTaskbar = true;
            string uiFont = FontChoices.FirstInstalled("Microsoft YaHei", "微软雅黑", "Noto Sans CJK SC",
                                                      "WenQuanYi Micro Hei", "AR PL UMing CN", "SimSun");
            if (uiFont != null) Font = new Font(uiFont, 9f);
            ClientSize = new Size(740, 520);

            tabs.Location = new Point(8, 8);
            tabs.Size = new Size(724, 360);
            tabs.TabIndex = nextTabIndex++;
            Controls.Add(tabs);

            BuildRoomPage();
            BuildTextPage();
            BuildLookPage();
            BuildRecordPage();

            var previewCaption = new Label();
            previewCaption.Text = "预览";
            previewCaption.AutoSize = true;
            previewCaption.Location = new Point(10, 374);
            Controls.Add(previewCaption);
            preview.Location = new Point(8, 394);
            preview.Size = new Size(724, 76);
            Controls.Add(preview);

            status.Location = new Point(10, 484);
            status.Size = new Size(480, 26);
            status.ForeColor = ProblemColor;
            Controls.Add(status);

            accept.Text = "确定";
            accept.Location = new Point(546, 480);
            accept.Size = new Size(88, 30);
            accept.TabIndex = nextTabIndex++;
            accept.Click += delegate { Accept(); };
            Controls.Add(accept);
            cancel.Text = "取消";
            cancel.Location = new Point(642, 480);
            cancel.Size = new Size(88, 30);
            cancel.TabIndex = nextTabIndex++;
            cancel.DialogResult = DialogResult.Cancel;
            Controls.Add(cancel);
            AcceptButton = accept;
            CancelButton = cancel;

            foreach (FieldEditor editor in editors)
            {
                string value;
                editor.Load(settings.TryGetValue(editor.Rule.Key, out value) ? value : editor.Rule.Default);
                if (clamped != null && clamped.Contains(editor.Rule.Key))
                    Mark(editor, "原值超出范围，已调整为 " + editor.Entered, NoticeColor);
                editor.Changed += delegate { UpdatePreview(); };
            }
            UpdatePreview();
            // The first field has the focus from the start, not only once Shown has run.
            ActiveControl = editors[0].Input;
            Shown += delegate { ComeForward(); };
        }

        void ComeForward()
        {
            tabs.SelectedIndex = 0;
            TopMost = true;
            Activate();
            BringToFront();
            TopMost = false;
            editors[0].Input.Select();
            editors[0].Input.Focus();
        }

        TabPage Page(string caption)
        {
            var page = new TabPage(caption);
            page.TabIndex = nextTabIndex++;
            tabs.TabPages.Add(page);
            return page;
        }

        void Add(TabPage page, FieldEditor editor)
        {
            UnusedOptions.Mark(editor);
            int row = page.Controls.Count == 0 ? 0 : (int)page.Tag;
            int y = FirstRowY + row * RowHeight;
            page.Tag = row + 1;
            if (!editor.CaptionInside)
            {
                var caption = new Label();
                caption.Text = editor.Caption;
                caption.Location = new Point(CaptionX, y + 4);
                caption.Size = new Size(CaptionWidth, 22);
                caption.TabIndex = nextTabIndex++;
                page.Controls.Add(caption);
            }
            Control input = editor.Input;
            input.Location = new Point(editor.CaptionInside ? CaptionX : InputX, y);
            if (!editor.CaptionInside && !(editor is ButtonFieldEditor)) input.Width = InputWidth;
            input.TabIndex = nextTabIndex++;
            page.Controls.Add(input);
            var message = new Label();
            message.Location = new Point(MessageX, y);
            message.Size = new Size(MessageWidth, RowHeight - 2);
            message.ForeColor = editor.Hint != null ? HintColor : ProblemColor;
            message.Text = editor.Hint ?? "";
            // A hint of two lines fits its row in a smaller face.
            if (editor.Hint != null) message.Font = new Font(Font.FontFamily, 7.5f);
            message.TabIndex = nextTabIndex++;
            page.Controls.Add(message);
            editor.Message = message;
            editors.Add(editor);
            pageOf[editor] = page;
        }

        static SettingRule R(string key) { return SettingsValidator.Find(key); }

        void BuildRoomPage()
        {
            TabPage page = Page("直播间与抽取");
            Add(page, new TextEditor(R("room_name"), "直播间名") { Hint = RoomHint });
            Add(page, new TextEditor(R("show_second"), "抽取间隔秒数"));
            Add(page, new TextEditor(R("show_size"), "从最新几条中抽取"));
            Add(page, new ChoiceEditor(R("RandomModeType"), "抽取方式", new[] { "完全随机", "不连续重复" }));
            Add(page, new TextEditor(R("keep_danmu"), "每条显示秒数"));
            Add(page, new FlagEditor(R("is_no_thanks"), "没有弹幕时显示占位文字"));
            Add(page, new TextEditor(R("no_thanks_string"), "占位文字"));
            Add(page, new FlagEditor(R("is_use_toolbox"), "使用弹幕工具箱"));
            Add(page, new FlagEditor(R("is_backup_server"), "使用备用服务器") { Hint = BackupServerHint });
        }

        void BuildTextPage()
        {
            TabPage page = Page("文字与字体");
            Add(page, new TextEditor(R("thanks_string"), "显示格式"));
            Add(page, new FontEditor(R("font"), "字体", families));
            Add(page, new TextEditor(R("fontSize"), "字号"));
            Add(page, new FlagEditor(R("bold"), "粗体"));
            Add(page, new FlagEditor(R("italic"), "斜体"));
            Add(page, new FlagEditor(R("underline"), "下划线"));
            Add(page, new FlagEditor(R(SettingsValidator.UsingAsciiKey), "以 ANSI 代码页传送文字"));
        }

        void BuildLookPage()
        {
            TabPage page = Page("颜色、描边与背景");
            Add(page, new ColorEditor(R("color"), "文字颜色"));
            Add(page, new TextEditor(R("textOpacity"), "文字不透明度"));
            Add(page, new FlagEditor(R("RandomColor"), "每条弹幕随机颜色"));
            Add(page, new FlagEditor(R("outline"), "描边"));
            Add(page, new ColorEditor(R("outlineColor"), "描边颜色"));
            Add(page, new TextEditor(R("outlineSize"), "描边宽度"));
            Add(page, new TextEditor(R("outlineOpacity"), "描边不透明度"));
            Add(page, new ColorEditor(R("backgroundColor"), "背景颜色"));
            Add(page, new TextEditor(R("backgroundOpacity"), "背景不透明度"));
        }

        void BuildRecordPage()
        {
            TabPage page = Page("记录");
            Add(page, new FlagEditor(R("is_save_record"), "保存显示过的弹幕"));
            Add(page, new FolderEditor(R("save_folder"), "记录文件夹"));
        }

        void Mark(FieldEditor editor, string text, Color colour)
        {
            editor.Message.ForeColor = colour;
            editor.Message.Text = text;
        }

        FieldEditor EditorOf(string key)
        {
            foreach (FieldEditor editor in editors)
                if (editor.Rule.Key == key) return editor;
            return null;
        }

        int Lenient(string key, int fallback, bool colour)
        {
            FieldEditor editor = EditorOf(key);
            if (editor == null) return fallback;
            if (colour)
            {
                int value;
                return SettingsValidator.TryParseColor(editor.Entered, out value) ? value : fallback;
            }
            long number;
            if (!SettingsValidator.TryParseWhole(editor.Entered, out number)) return fallback;
            return (int)Math.Min(Math.Max(number, int.MinValue), int.MaxValue);
        }

        static int InRange(string key, int value)
        {
            SettingRule rule = R(key);
            return (int)Math.Min(Math.Max(value, rule.Min), rule.Max);
        }

        void UpdatePreview()
        {
            var look = new PreviewLook();
            FieldEditor font = EditorOf("font");
            if (font != null && font.Entered.Length > 0) look.Font = FontChoices.DrawnFamily(font.Entered);
            look.FontSize = InRange("fontSize", Lenient("fontSize", look.FontSize, false));
            look.Bold = Lenient("bold", 0, false) != 0;
            look.Italic = Lenient("italic", 0, false) != 0;
            look.Underline = Lenient("underline", 0, false) != 0;
            look.Outline = Lenient("outline", 0, false) == 1;
            look.Color = Lenient("color", look.Color, true);
            look.TextOpacity = Lenient("textOpacity", look.TextOpacity, false);
            look.BackgroundColor = Lenient("backgroundColor", look.BackgroundColor, true);
            look.BackgroundOpacity = Lenient("backgroundOpacity", look.BackgroundOpacity, false);
            look.OutlineColor = Lenient("outlineColor", look.OutlineColor, true);
            look.OutlineOpacity = Lenient("outlineOpacity", look.OutlineOpacity, false);
            look.OutlineSize = InRange("outlineSize", Lenient("outlineSize", look.OutlineSize, false));
            preview.Look = look;
        }

        void Accept()
        {
            var chosen = new Dictionary<string, string>(StringComparer.Ordinal);
            FieldEditor first = null;
            foreach (FieldEditor editor in editors)
            {
                string stored;
                SettingProblem problem = SettingsValidator.CheckEntered(editor.Rule, editor.Entered, out stored);
                if (problem != null)
                {
                    Mark(editor, problem.UserText, ProblemColor);
                    Console.Error.WriteLine("QuendoForm: refused: " + problem.LogText);
                    if (first == null) first = editor;
                    continue;
                }
                if (editor.Message.ForeColor == ProblemColor)
                {
                    editor.Message.Text = editor.Hint ?? "";
                    if (editor.Hint != null) editor.Message.ForeColor = HintColor;
                }
                chosen[editor.Rule.Key] = stored;
            }
            if (first != null)
            {
                status.Text = "请更正标出的设置";
                tabs.SelectedTab = pageOf[first];
                first.Input.Select();
                return;
            }
            Chosen = chosen;
            DialogResult = DialogResult.OK;
        }
    }
}
