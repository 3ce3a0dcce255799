// A folder: the path as text, and a button that picks it in the toolkit's
// folder browser. A typed path is kept as typed (relative ones too).
using System;
using System.Drawing;
using System.IO;
using System.Windows.Forms;

namespace Quendo.Form
{
    internal sealed class FolderEditor : FieldEditor
    {
        public const string BrowseCaption = "浏览…";
        public const string BrowseDescription = "选择保存记录的文件夹";

        readonly Panel panel = new Panel();
        readonly TextBox box = new TextBox();
        readonly Button browse = new Button();

        public FolderEditor(SettingRule rule, string caption) : base(rule, caption)
        {
            panel.Size = new Size(200, 26);
            box.Location = new Point(0, 1);
            box.Width = 134;
            box.MaxLength = SettingsValidator.MaxTextLength + 1;
            browse.Location = new Point(140, 0);
            browse.Size = new Size(60, 25);
            browse.Text = BrowseCaption;
            browse.FlatStyle = FlatStyle.Flat;
            box.TextChanged += delegate { OnChanged(); };
            box.Enter += delegate { box.SelectAll(); };
            browse.Click += delegate { Browse(); };
            box.TabIndex = 0;
            browse.TabIndex = 1;
            panel.Controls.Add(box);
            panel.Controls.Add(browse);
        }

        public override Control Input { get { return panel; } }
        public override void Load(string value) { box.Text = value ?? ""; }
        public override string Entered { get { return box.Text; } }

        void Browse()
        {
            using (var dialog = new FolderBrowserDialog())
            {
                dialog.Description = BrowseDescription;
                dialog.ShowNewFolderButton = true;
                string start = StartFolder(box.Text);
                if (start != null) dialog.SelectedPath = start;
                if (dialog.ShowDialog(panel.FindForm()) == DialogResult.OK && !string.IsNullOrEmpty(dialog.SelectedPath))
                    box.Text = dialog.SelectedPath;
            }
        }

        // The folder typed in, when it exists.
        static string StartFolder(string typed)
        {
            if (string.IsNullOrEmpty(typed)) return null;
            try
            {
                string full = Path.GetFullPath(typed);
                return Directory.Exists(full) ? full : null;
            }
            catch (Exception)
            {
                // Not a path this system can read: the browser starts where it likes.
                return null;
            }
        }
    }
}
