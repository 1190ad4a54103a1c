// A text search's results page of thirty image addresses as real sites write them: eleven with
// a query, one without an extension, a PNG behind a ".jpg" address, a WebP asked for by a
// query, each served as a real small picture; and the names a run gives them.
#pragma once

#include <string>
#include <vector>

namespace lovidar::testing {

struct NamedResult {
    std::string target;  // the address's path and query on the pictures' host
    std::string picture; // the file of tests/net/pictures that the host serves for it
    std::string name;    // the file name a run gives it, numbered from 01
    std::string kept;    // the same with --keep-names
};

inline const std::vector<NamedResult> kNamedResults = {
    {"/images/photo-1501785888041.jpg", "photo.jpg", "01.jpg", "01. photo-1501785888041.jpg"},
    {"/wp-content/uploads/2024/05/cat-on-sofa-1024x683.jpg", "progressive.jpg", "02.jpg",
     "02. cat-on-sofa-1024x683.jpg"},
    {"/vi/aqz-KE-bpKQ/hq720.jpg?sqp=-oaymwEmCIAKENAF8quKqQMa8AEB-AG-B4AC0AWKAgwIABABGGUgZShlMA8="
     "&rs=AOn4CLBsy0x7w6bVb2YtqvnJZ8kVbqk1dA",
     "photo.jpg", "03.jpg", "03. hq720.jpg"},
    {"/images/kitten.png", "picture.png", "04.png", "04. kitten.png"},
    {"/photos/3617500/pexels-photo-3617500.jpeg?auto=compress&cs=tinysrgb&w=1260&h=750&dpr=1",
     "photo.jpg", "05.jpeg", "05. pexels-photo-3617500.jpeg"},
    {"/media/sunset.webp", "lossy.webp", "06.webp", "06. sunset.webp"},
    {"/i/2023/11/07.jpg?nii=t", "photo.jpg", "07.jpg", "07. 07.jpg"},
    {"/upload/iblock/4f2/4f2c8a0e.JPG", "photo.jpg", "08.JPG", "08. 4f2c8a0e.JPG"},
    {"/thumb/animated.gif", "animated.gif", "09.gif", "09. animated.gif"},
    {"/originals/8a/3b/7c/8a3b7c.jpg", "picture.png", "10.png", "10. 8a3b7c.png"},
    {"/images/cat.avif?width=800", "picture.avif", "11.avif", "11. cat.avif"},
    {"/files/photo.heic", "picture.heic", "12.heic", "12. photo.heic"},
    {"/img/scan.tiff", "picture.tiff", "13.tiff", "13. scan.tiff"},
    {"/favicon.ico", "picture.ico", "14.ico", "14. favicon.ico"},
    {"/logos/cat.svg", "picture.svg", "15.svg", "15. cat.svg"},
    {"/u/12345/image.jxl", "container.jxl", "16.jxl", "16. image.jxl"},
    {"/pic/bitmap.bmp", "picture.bmp", "17.bmp", "17. bitmap.bmp"},
    {"/cdn-cgi/image/width=1200,quality=80/img/cat.jpg", "photo.jpg", "18.jpg", "18. cat.jpg"},
    {"/image.php?id=4812&size=large", "photo.jpg", "19.jpg", "19. image.jpg"},
    {"/x/%D0%9A%D0%BE%D1%82%20%D1%80%D1%8B%D0%B6%D0%B8%D0%B9.jpg", "photo.jpg", "20.jpg",
     "20. Кот рыжий.jpg"},
    {"/blog/images/cat-photo.jpeg", "progressive.jpg", "21.jpeg", "21. cat-photo.jpeg"},
    {"/pictures/2560x1600/cat.jpg?v=1699999999", "photo.jpg", "22.jpg", "22. cat.jpg"},
    {"/gallery/big/IMG_2041.jpg", "photo.jpg", "23.jpg", "23. IMG_2041.jpg"},
    {"/sites/default/files/styles/large/public/thumb.png?itok=Xy7_aB3c", "picture.png", "24.png",
     "24. thumb.png"},
    {"/s/files/1/0/cat.webp", "lossless.webp", "25.webp", "25. cat.webp"},
    {"/p/26", "photo.jpg", "26.jpg", "26. 26.jpg"},
    {"/uploads/27.jpeg?f=webp&q=90&s=2x&w=730", "lossy.webp", "27.webp", "27. 27.webp"},
    {"/wikipedia/commons/thumb/a/a3/Cat.jpg/640px-Cat.jpg?20200101", "photo.jpg", "28.jpg",
     "28. 640px-Cat.jpg"},
    {"/media/IMG_0042.JPG?raw=true", "photo.jpg", "29.JPG", "29. IMG_0042.JPG"},
    {"/i/photo.gif?cb=123&x=1", "picture.gif", "30.gif", "30. photo.gif"},
};

} // namespace lovidar::testing
