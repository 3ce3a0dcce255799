// One editor per setting: its caption, its input control and the message
// shown beside it. Every editor reports what the user entered as text, so
// the shared validator decides what is accepted.
using System;
using System.Collections.Generic;
using System.Drawing;
using System.Windows.Forms;

namespace Quendo.Form
{
    internal abstract class FieldEditor
    {
        public readonly SettingRule Rule;
        public readonly string Caption;
        public Label Message;
        public event EventHandler Changed;

        protected FieldEditor(SettingRule rule, string caption)
        {
            Rule = rule;
            Caption = caption;
        }

        // The control that takes the focus and the Tab key.
        public abstract Control Input { get; }

        // Whether the editor shows its own caption (a check box does).
        public virtual bool CaptionInside { get { return false; } }
        // Shown beside the field while no problem is.
        public string Hint;

        public abstract void Load(string value);

        // What the user has entered, as text for the validator.
        public abstract string Entered { get; }

        protected void OnChanged()
        {
            EventHandler handler = Changed;
            if (handler != null) handler(this, EventArgs.Empty);
        }
    }

    // A text, or a number: right-aligned, its range in the caption.
    internal sealed class TextEditor : FieldEditor
    {
        readonly TextBox box = new TextBox();

        public TextEditor(SettingRule rule, string caption) : base(rule, Captioned(rule, caption))
        {
            box.MaxLength = SettingsValidator.MaxTextLength + 1;
            if (rule.Kind != RuleKind.Text) box.TextAlign = HorizontalAlignment.Right;
            box.TextChanged += delegate { OnChanged(); };
            // Tabbing into a field selects its text, so typing replaces it.
            box.Enter += delegate { box.SelectAll(); };
        }

        static string Captioned(SettingRule rule, string caption)
        {
            if (rule.Kind == RuleKind.Text || !rule.HasRange) return caption;
            return caption + "（" + SettingsValidator.Dec(rule.Min) + "-" + SettingsValidator.Dec(rule.Max) + "）";
        }

        public override Control Input { get { return box; } }
        public override void Load(string value) { box.Text = value ?? ""; }
        public override string Entered { get { return box.Text; } }
    }

    internal sealed class FlagEditor : FieldEditor
    {
        readonly CheckBox check = new CheckBox();
        string loaded = "0";

        public FlagEditor(SettingRule rule, string caption) : base(rule, caption)
        {
            check.Text = caption;
            check.AutoSize = true;
            check.CheckStateChanged += delegate { OnChanged(); };
        }

        public override Control Input { get { return check; } }
        public override bool CaptionInside { get { return true; } }

        // A stored value other than 0 and 1 shows as undecided and goes back
        // unchanged until the box is clicked.
        public override void Load(string value)
        {
            loaded = value ?? "0";
            check.CheckState = loaded == "0" ? CheckState.Unchecked
                             : loaded == "1" ? CheckState.Checked : CheckState.Indeterminate;
        }

        public override string Entered
        {
            get
            {
                switch (check.CheckState)
                {
                    case CheckState.Checked: return "1";
                    case CheckState.Unchecked: return "0";
                    default: return loaded;
                }
            }
        }
    }

    internal sealed class ChoiceEditor : FieldEditor
    {
        readonly ComboBox combo = new ComboBox();
        readonly List<string> values = new List<string>();
        readonly string[] names;

        public ChoiceEditor(SettingRule rule, string caption, string[] names) : base(rule, caption)
        {
            this.names = names;
            combo.DropDownStyle = ComboBoxStyle.DropDownList;
            combo.SelectedIndexChanged += delegate { OnChanged(); };
        }

        public override Control Input { get { return combo; } }

        // Choice i stands for the value i; any other stored value is offered
        // as a choice of its own, so it survives an unchanged form.
        public override void Load(string value)
        {
            combo.Items.Clear();
            values.Clear();
            for (int i = 0; i < names.Length; ++i)
            {
                combo.Items.Add(names[i]);
                values.Add(SettingsValidator.Dec(i));
            }
            int index = values.IndexOf(value);
            if (index < 0 && value != null)
            {
                combo.Items.Add("其他（" + value + "）");
                values.Add(value);
                index = values.Count - 1;
            }
            combo.SelectedIndex = Math.Max(index, 0);
        }

        public override string Entered
        {
            get { return combo.SelectedIndex < 0 ? Rule.Default : values[combo.SelectedIndex]; }
        }
    }

    internal sealed class FontEditor : FieldEditor
    {
        readonly ComboBox combo = new ComboBox();

        public FontEditor(SettingRule rule, string caption, IEnumerable<string> families) : base(rule, caption)
        {
            // Typed names are kept as typed, installed or not.
            combo.DropDownStyle = ComboBoxStyle.DropDown;
            combo.MaxDropDownItems = 16;
            foreach (string family in families) combo.Items.Add(family);
            combo.TextChanged += delegate { OnChanged(); };
            combo.SelectedIndexChanged += delegate { OnChanged(); };
        }

        public override Control Input { get { return combo; } }
        public override void Load(string value) { combo.Text = value ?? ""; }
        public override string Entered { get { return combo.Text; } }
    }

    // A text with a button beside it that fills it in (a picker).
    internal abstract class ButtonFieldEditor : FieldEditor
    {
        readonly Panel panel = new Panel();
        protected readonly TextBox Box = new TextBox();
        protected readonly Button Button = new Button();

        protected ButtonFieldEditor(SettingRule rule, string caption, string buttonText, int boxWidth)
            : base(rule, caption)
        {
            panel.Size = new Size(200, 26);
            Box.Location = new Point(0, 1);
            Box.Width = boxWidth;
            Box.MaxLength = SettingsValidator.MaxTextLength + 1;
            Button.Location = new Point(boxWidth + 6, 0);
            Button.Size = new Size(200 - boxWidth - 6, 25);
            Button.Text = buttonText;
            Button.FlatStyle = FlatStyle.Flat;
            Box.TextChanged += delegate { TextChanged(); OnChanged(); };
            Box.Enter += delegate { Box.SelectAll(); };
            Button.Click += delegate { Clicked(); };
            Box.TabIndex = 0;
            Button.TabIndex = 1;
            panel.Controls.Add(Box);
            panel.Controls.Add(Button);
        }

        public override Control Input { get { return panel; } }
        public override void Load(string value) { Box.Text = value ?? ""; }
        public override string Entered { get { return Box.Text; } }

        protected virtual void TextChanged() { }
        protected abstract void Clicked();
    }

    internal sealed class ColorEditor : ButtonFieldEditor
    {
        public ColorEditor(SettingRule rule, string caption) : base(rule, caption, "选择…", 110) { }

        public override void Load(string value)
        {
            int colour;
            Box.Text = SettingsValidator.TryParseColor(value, out colour) ? SettingsValidator.ColorText(colour) : value ?? "";
        }

        // The button shows the colour.
        protected override void TextChanged()
        {
            int colour;
            if (!SettingsValidator.TryParseColor(Box.Text, out colour)) return;
            Color c = Color.FromArgb(255, Color.FromArgb(colour));
            Button.BackColor = c;
            Button.ForeColor = c.GetBrightness() > 0.5f ? Color.Black : Color.White;
        }

        protected override void Clicked()
        {
            using (var dialog = new ColorDialog())
            {
                int colour;
                if (SettingsValidator.TryParseColor(Box.Text, out colour)) dialog.Color = Color.FromArgb(colour);
                dialog.FullOpen = true;
                if (dialog.ShowDialog(Input.FindForm()) == DialogResult.OK)
                    Box.Text = SettingsValidator.ColorText(dialog.Color.ToArgb() | unchecked((int)0xFF000000));
            }
        }
    }
}
