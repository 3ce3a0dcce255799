// Windows: the opened handle must be a disk file (GetFileInformationByHandle
// fails for pipes and consoles) and neither a folder nor a reparse point.
// Records are written with append data access only.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Security.AccessControl;
using Microsoft.Win32.SafeHandles;

namespace Quendo
{
    sealed class WindowsSafeFiles : SafeFiles
    {
        const uint FILE_ATTRIBUTE_DIRECTORY = 0x10;
        const uint FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
        static readonly long LatestFileTime = DateTime.MaxValue.ToFileTimeUtc();

        [StructLayout(LayoutKind.Sequential)]
        struct ByHandleFileInformation
        {
            public uint FileAttributes;
            public uint CreationTimeLow, CreationTimeHigh;
            public uint LastAccessTimeLow, LastAccessTimeHigh;
            public uint LastWriteTimeLow, LastWriteTimeHigh;
            public uint VolumeSerialNumber;
            public uint FileSizeHigh, FileSizeLow;
            public uint NumberOfLinks;
            public uint FileIndexHigh, FileIndexLow;
        }

        [DllImport("kernel32.dll", EntryPoint = "GetFileInformationByHandle", SetLastError = true)]
        static extern int GetFileInformationByHandle(SafeFileHandle file, out ByHandleFileInformation info);

        protected override OpenedFile OpenChecked(string path, out string problem)
        {
            FileStream stream = OpenStream(path);
            ByHandleFileInformation info;
            problem = Check(stream, out info);
            if (problem != null)
            {
                stream.Dispose();
                return null;
            }
            long written = ((long)info.LastWriteTimeHigh << 32) | info.LastWriteTimeLow;
            return new OpenedFile(stream, info.VolumeSerialNumber + ":" + info.FileIndexHigh + ":" + info.FileIndexLow,
                                  ((long)info.FileSizeHigh << 32) | info.FileSizeLow,
                                  written, written >= 0 && written <= LatestFileTime ? DateTime.FromFileTimeUtc(written)
                                                                                 : DateTime.MinValue);
        }

        // Append data access alone makes every write go to the file's end
        // at once; a buffer of 1 makes the line one write.
        protected override string AppendChecked(string path, byte[] data)
        {
            using (var stream = new FileStream(path, FileMode.Append, FileSystemRights.AppendData,
                                               FileShare.ReadWrite | FileShare.Delete, 1, FileOptions.None))
            {
                ByHandleFileInformation info;
                string problem = Check(stream, out info);
                if (problem != null) return problem;
                stream.Write(data, 0, data.Length);
                return null;
            }
        }

        static string Check(FileStream stream, out ByHandleFileInformation info)
        {
            if (GetFileInformationByHandle(stream.SafeFileHandle, out info) == 0) return "it is not a regular file";
            if ((info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
                return "it is not a regular file";
            return null;
        }
    }
}
