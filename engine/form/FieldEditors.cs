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

    internal sealed class ColorEditor : FieldEditor
    {
        readonly Panel panel = new Panel();
        readonly TextBox box = new TextBox();
        readonly Button pick = new Button();

        public ColorEditor(SettingRule rule, string caption) : base(rule, caption)
        {
            panel.Size = new Size(200, 26);
            box.Location = new Point(0, 1);
            box.Width = 110;
            pick.Location = new Point(116, 0);
            pick.Size = new Size(84, 25);
            pick.Text = "选择…";
            pick.FlatStyle = FlatStyle.Flat;
            box.TextChanged += delegate { ShowSwatch(); OnChanged(); };
            box.Enter += delegate { box.SelectAll(); };
            pick.Click += delegate { Pick(); };
            box.TabIndex = 0;
            pick.TabIndex = 1;
            panel.Controls.Add(box);
            panel.Controls.Add(pick);
        }

        public override Control Input { get { return panel; } }
        public override void Load(string value)
        {
            int colour;
            box.Text = SettingsValidator.TryParseColor(value, out colour) ? SettingsValidator.ColorText(colour) : value ?? "";
        }
        public override string Entered { get { return box.Text; } }

        void ShowSwatch()
        {
            int colour;
            if (!SettingsValidator.TryParseColor(box.Text, out colour)) return;
            Color c = Color.FromArgb(255, Color.FromArgb(colour));
            pick.BackColor = c;
            pick.ForeColor = c.GetBrightness() > 0.5f ? Color.Black : Color.White;
        }

        void Pick()
        {
            using (var dialog = new ColorDialog())
            {
                int colour;
                if (SettingsValidator.TryParseColor(box.Text, out colour)) dialog.Color = Color.FromArgb(colour);
                dialog.FullOpen = true;
                if (dialog.ShowDialog(panel.FindForm()) == DialogResult.OK)
                    box.Text = SettingsValidator.ColorText(dialog.Color.ToArgb() | unchecked((int)0xFF000000));
            }
        }
    }
}
