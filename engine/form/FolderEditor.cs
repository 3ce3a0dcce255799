// A folder: the path as text, and a button that picks it in the toolkit's
// folder browser. A typed path is kept as typed (relative ones too).
using System;
using System.IO;
using System.Windows.Forms;

namespace Quendo.Form
{
    internal sealed class FolderEditor : ButtonFieldEditor
    {
        public const string BrowseCaption = "浏览…";
        public const string BrowseDescription = "选择保存记录的文件夹";

        public FolderEditor(SettingRule rule, string caption) : base(rule, caption, BrowseCaption, 134) { }

        protected override void Clicked()
        {
            using (var dialog = new FolderBrowserDialog())
            {
                dialog.Description = BrowseDescription;
                dialog.ShowNewFolderButton = true;
                string start = StartFolder(Box.Text);
                if (start != null) dialog.SelectedPath = start;
                if (dialog.ShowDialog(Input.FindForm()) == DialogResult.OK && !string.IsNullOrEmpty(dialog.SelectedPath))
                    Box.Text = dialog.SelectedPath;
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
