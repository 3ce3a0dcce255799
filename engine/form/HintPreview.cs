// The hint line drawn in the chosen font, colours, opacities and outline,
// by the dialog's own drawing library. It shows the look, scaled to fit,
// not the plug-in's exact pixels.
using System;
using System.Drawing;
using System.Drawing.Drawing2D;
using System.Globalization;
using System.Windows.Forms;

namespace Quendo.Form
{
    // What the preview draws; until the fields say otherwise, the settings'
    // defaults.
    internal sealed class PreviewLook
    {
        public string Font = SettingsValidator.Find("font").Default;
        public int FontSize = DefaultOf("fontSize");
        public bool Bold, Italic, Underline, Outline;
        public int Color = DefaultOf("color"), TextOpacity = DefaultOf("textOpacity");
        public int BackgroundColor = DefaultOf("backgroundColor"), BackgroundOpacity = DefaultOf("backgroundOpacity");
        public int OutlineColor = DefaultOf("outlineColor"), OutlineOpacity = DefaultOf("outlineOpacity"),
                   OutlineSize = DefaultOf("outlineSize");

        static int DefaultOf(string key)
        {
            return int.Parse(SettingsValidator.Find(key).Default, NumberStyles.AllowLeadingSign,
                             CultureInfo.InvariantCulture);
        }
    }

    internal sealed class HintPreview : Control
    {
        public const string Hint = "设置后将开始显示随机弹幕";
        const int LargestSize = 40;

        PreviewLook look = new PreviewLook();

        public HintPreview()
        {
            SetStyle(ControlStyles.AllPaintingInWmPaint | ControlStyles.UserPaint |
                     ControlStyles.OptimizedDoubleBuffer | ControlStyles.ResizeRedraw, true);
            TabStop = false;
        }

        public PreviewLook Look
        {
            get { return look; }
            set { look = value ?? new PreviewLook(); Invalidate(); }
        }

        static Color WithOpacity(int argb, int percent)
        {
            int p = Math.Min(Math.Max(percent, 0), 100);
            return System.Drawing.Color.FromArgb(p * 255 / 100, System.Drawing.Color.FromArgb(argb));
        }

        protected override void OnPaint(PaintEventArgs e)
        {
            Graphics g = e.Graphics;
            Rectangle area = ClientRectangle;
            // A checked backdrop makes the background's opacity visible.
            using (var light = new SolidBrush(System.Drawing.Color.FromArgb(90, 90, 90)))
            using (var dark = new SolidBrush(System.Drawing.Color.FromArgb(60, 60, 60)))
                for (int y = 0; y < area.Height; y += 10)
                    for (int x = 0; x < area.Width; x += 10)
                        g.FillRectangle(((x + y) / 10) % 2 == 0 ? light : dark, x, y, 10, 10);

            float scale = look.FontSize > LargestSize ? (float)LargestSize / look.FontSize : 1f;
            float size = Math.Max(1f, look.FontSize * scale);
            FontStyle style = FontStyle.Regular;
            if (look.Bold) style |= FontStyle.Bold;
            if (look.Italic) style |= FontStyle.Italic;
            if (look.Underline) style |= FontStyle.Underline;

            Font font;
            try { font = new Font(look.Font, size, style, GraphicsUnit.Pixel); }
            catch (ArgumentException) { font = new Font(FontFamily.GenericSansSerif, size, style, GraphicsUnit.Pixel); }
            using (font)
            using (var format = new StringFormat(StringFormat.GenericTypographic))
            {
                g.SmoothingMode = SmoothingMode.AntiAlias;
                g.TextRenderingHint = System.Drawing.Text.TextRenderingHint.AntiAlias;
                SizeF measured = g.MeasureString(Hint, font, PointF.Empty, format);
                float x = Math.Max(4f, (area.Width - measured.Width) / 2f);
                float y = Math.Max(2f, (area.Height - measured.Height) / 2f);
                using (var background = new SolidBrush(WithOpacity(look.BackgroundColor, look.BackgroundOpacity)))
                    g.FillRectangle(background, x - 4, y - 2, measured.Width + 8, measured.Height + 4);
                using (var text = new SolidBrush(WithOpacity(look.Color, look.TextOpacity)))
                {
                    if (look.Outline && look.OutlineSize > 0)
                    {
                        using (var path = new GraphicsPath())
                        using (var pen = new Pen(WithOpacity(look.OutlineColor, look.OutlineOpacity),
                                                 Math.Max(1f, look.OutlineSize * scale)))
                        {
                            path.AddString(Hint, font.FontFamily, (int)style, size, new PointF(x, y), format);
                            pen.LineJoin = LineJoin.Round;
                            g.DrawPath(pen, path);
                            g.FillPath(text, path);
                        }
                    }
                    else
                    {
                        g.DrawString(Hint, font, text, new PointF(x, y), format);
                    }
                }
            }
        }
    }
}
