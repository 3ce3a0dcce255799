// Windows: the opened handle must be a disk file (GetFileInformationByHandle
// fails for pipes and consoles) and neither a folder nor a reparse point.
using System;
using System.IO;
using System.Runtime.InteropServices;
using Microsoft.Win32.SafeHandles;

namespace Quendo
{
    sealed class WindowsSafeFiles : SafeFiles
    {
        const uint FILE_ATTRIBUTE_DIRECTORY = 0x10;
        const uint FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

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

        protected override OpenedFile OpenChecked(string path, bool append, out string problem)
        {
            FileStream stream = OpenStream(path, append);
            ByHandleFileInformation info;
            if (GetFileInformationByHandle(stream.SafeFileHandle, out info) == 0)
            {
                stream.Dispose();
                problem = "it is not a regular file";
                return null;
            }
            if ((info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            {
                stream.Dispose();
                problem = "it is not a regular file";
                return null;
            }
            problem = null;
            return new OpenedFile(stream, info.VolumeSerialNumber + ":" + info.FileIndexHigh + ":" + info.FileIndexLow);
        }
    }
}
